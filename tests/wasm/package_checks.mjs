// The npm package's checks that any engine runs: Node (package.test.mjs),
// and the shells of SpiderMonkey and JavaScriptCore (engines.test.mjs).  It
// imports nothing of a platform and uses no test library: each check is a
// function that throws on failure.
//
// packageChecks({ api, kt38if, routines, expected, cases, bytes, asyncCompile })
//   api: the package's module (load, initSync, sha256Plain, ROUTINES);
//   kt38if: what it loaded; routines: the rows of src/routines.json (those
//     with a vector number have an array loop in the module);
//   expected: its same_bits, the digest (a BigInt) and the count of results;
//   cases: the library suite's conformance rows of two species
//     ({ routine, temperatureK, x1, x2, expected });
//   bytes: the module's bytes; asyncCompile: whether the engine has
//     WebAssembly's promise API (the SpiderMonkey shell has not).
// returns [[name, check], ...], each check possibly async.
import { fakeModule } from "./fake_module.mjs";
import { digestOfResults, fixedStates } from "./same_bits.mjs";

export class CheckFailure extends Error {}

function check(condition, message) {
  if (!condition) throw new CheckFailure(message);
}

export function sameBits(a, b) {
  return Object.is(a, b) || (Number.isNaN(a) && Number.isNaN(b));
}

function sameArray(actual, expected, what) {
  check(actual instanceof Float64Array, `${what}: a ${actual?.constructor?.name}, not a Float64Array`);
  check(actual.length === expected.length, `${what}: ${actual.length} values, not ${expected.length}`);
  for (let i = 0; i < expected.length; ++i) {
    check(sameBits(actual[i], expected[i]), `${what}[${i}]: ${actual[i]}, not ${expected[i]}`);
  }
}

function throwsLike(call, type, pattern, what) {
  let thrown;
  try {
    call();
  } catch (error) {
    thrown = error;
  }
  check(thrown !== undefined, `${what}: nothing thrown`);
  check(thrown instanceof type && pattern.test(thrown.message),
        `${what}: ${thrown?.name}: ${thrown?.message}, not a ${type.name} matching ${pattern}`);
}

async function rejectsLike(promise, pattern, what) {
  let thrown;
  try {
    await promise;
  } catch (error) {
    thrown = error;
  }
  check(thrown !== undefined, `${what}: nothing thrown`);
  check(pattern.test(thrown.message), `${what}: ${thrown.message}, not matching ${pattern}`);
}

// The package's name of a table row's routine: its Python name in camelCase.
export function functionName(routine) {
  return routine.method.replace(/_([a-z])/g, (_, letter) => letter.toUpperCase());
}

const AIR = [0.79, 0.21];

// The published test vectors of SHA-256 (FIPS 180-2, appendix B).
const SHA256_VECTORS = [
  ["", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"],
  ["abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"],
  ["abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"],
];

export function packageChecks({ api, kt38if, routines, expected, cases, bytes, asyncCompile }) {
  const mixtures = routines.filter((r) => r.kind === "mixture").map(functionName);
  const byRoutine = Object.fromEntries(routines.map((r) => [r.name, functionName(r)]));
  const scalar = (name, t, x1, x2) => kt38if[name](t, [x1, x2]);
  const checks = [];
  const add = (name, run) => checks.push([name, run]);

  add("a number with one pair gives the routine's number", () => {
    for (const c of cases) {
      const value = kt38if[byRoutine[c.routine]](c.temperatureK, [c.x1, c.x2]);
      check(typeof value === "number", `${c.routine}: a ${typeof value}`);
      check(sameBits(value, c.expected), `${c.routine} at ${c.temperatureK}: ${value}, not ${c.expected}`);
    }
  });

  add("arrays give, value by value, the bits of one call each", () => {
    for (const name of mixtures) {
      const rows = cases.filter((c) => byRoutine[c.routine] === name);
      const t = Float64Array.from(rows, (c) => c.temperatureK);
      const pairs = Float64Array.from(rows.flatMap((c) => [c.x1, c.x2]));
      sameArray(kt38if[name](t, pairs), rows.map((c) => c.expected), `${name}(T, pairs)`);
      // Every form of the same values: plain arrays, an array of pairs, a
      // Float32Array's values.
      sameArray(kt38if[name](Array.from(t), rows.map((c) => [c.x1, c.x2])),
                rows.map((c) => c.expected), `${name}(Array, array of pairs)`);
      const t32 = Float32Array.from(t);
      sameArray(kt38if[name](t32, pairs), rows.map((c, i) => scalar(name, t32[i], c.x1, c.x2)),
                `${name}(Float32Array, pairs)`);
      // A length of one broadcasts either way, and a number and a pair too.
      sameArray(kt38if[name](t, AIR), Array.from(t, (tk) => scalar(name, tk, ...AIR)), `${name}(T, air)`);
      sameArray(kt38if[name](t, [AIR]), Array.from(t, (tk) => scalar(name, tk, ...AIR)),
                `${name}(T, [air])`);
      sameArray(kt38if[name](300, pairs), rows.map((c) => scalar(name, 300, c.x1, c.x2)),
                `${name}(300, pairs)`);
      sameArray(kt38if[name](Float64Array.of(300), pairs), rows.map((c) => scalar(name, 300, c.x1, c.x2)),
                `${name}(one T, pairs)`);
      sameArray(kt38if[name](Float64Array.of(300), AIR), [scalar(name, 300, ...AIR)], `${name}(one T, air)`);
      sameArray(kt38if[name](300, Float64Array.of(...AIR)), [scalar(name, 300, ...AIR)],
                `${name}(300, typed pair)`);
      sameArray(kt38if[name](new Float64Array(0), AIR), [], `${name}(no T, air)`);
      sameArray(kt38if[name](300, []), [], `${name}(300, no pairs)`);
    }
  });

  add("the array calls give the same-bits digest of one call each", () => {
    const states = fixedStates();
    const t = Float64Array.from(states, (s) => s[0]);
    const pairs = Float64Array.from(states.flatMap((s) => [s[1], s[2]]));
    const [first, ...rest] = routines;
    check(first.kind === "molecular_weights", `the table's first routine is ${first.name}`);
    const columns = rest.map((r) => (r.kind === "mixture"
      ? kt38if[functionName(r)](t, pairs) : kt38if[functionName(r)](pairs)));
    const results = new Float64Array(2 + states.length * columns.length);
    results.set(kt38if[functionName(first)]());
    states.forEach((_, i) => columns.forEach((column, j) => {
      results[2 + i * columns.length + j] = column[i];
    }));
    check(results.length === expected.results, `${results.length} results`);
    const digest = digestOfResults(results);
    check(digest === expected.digest, `digest 0x${digest.toString(16)}, not 0x${expected.digest.toString(16)}`);
  });

  add("arrays that outgrow the memory, and calls after them", () => {
    // Each larger than the module's memory so far: the memory grows under
    // the call, and the next calls find it anew.
    const cp = kt38if.heatCapacity([300], AIR)[0];
    for (const count of [70_000, 3, 400_000, 1]) {
      const t = Float64Array.from({ length: count }, (_, i) => 200 + i * 0.01);
      const mu = kt38if.viscosity(t, AIR);
      for (const i of [0, count >> 1, count - 1]) {
        check(sameBits(mu[i], kt38if.viscosity(t[i], AIR)), `viscosity of ${count} values [${i}]`);
      }
      const m = kt38if.meanMolecularWeight(Float64Array.from({ length: 2 * count }, (_, i) => i % 2));
      check(m.length === count && m[count - 1] === 32, `mean molecular weight of ${count} pairs`);
      check(sameBits(kt38if.heatCapacity(300, AIR), cp), `a number after ${count} values`);
    }
  });

  add("functions work taken off the object", () => {
    const { viscosity, meanMolecularWeight, molecularWeights } = kt38if;
    check(viscosity(300, AIR) === kt38if.viscosity(300, AIR), "viscosity detached");
    check(Reflect.apply(meanMolecularWeight, undefined, [AIR]) === 28.84, "meanMolecularWeight detached");
    const mapped = [[300, AIR], [400, AIR]].map((args) => Reflect.apply(viscosity, undefined, args));
    sameArray(Float64Array.from(mapped), Array.from(kt38if.viscosity([300, 400], AIR)),
              "viscosity as a callback");
    sameArray(molecularWeights.call(null), [28, 32], "molecularWeights detached");
    check(Object.isFrozen(kt38if), "the loaded object is frozen");
  });

  add("molecular weights and the mean molecular weight", () => {
    sameArray(kt38if.molecularWeights(), [28, 32], "molecularWeights()");
    check(kt38if.meanMolecularWeight(AIR) === 28.84, "air");
    check(kt38if.meanMolecularWeight([-1, 2]) === 36, "outside [0, 1]");
    sameArray(kt38if.meanMolecularWeight(Float64Array.of(1, 0, 0, 1, 0.5, 0.5)), [28, 32, 30], "pairs");
    sameArray(kt38if.meanMolecularWeight([[1, 0], [0, 1]]), [28, 32], "array of pairs");
  });

  add("values outside the physical range are computed", () => {
    check(kt38if.viscosity(0, AIR) === Infinity, "viscosity at 0 K");
    check(kt38if.viscosity(-300, AIR) > 0, "viscosity at -300 K");
    check(Number.isFinite(kt38if.heatCapacity(300, [-0.5, 1.5])), "cp of x outside [0, 1]");
    sameArray(kt38if.enthalpy([NaN, Infinity], AIR), [NaN, kt38if.enthalpy(Infinity, AIR)], "NaN and infinity");
  });

  add("every routine of the table has its function, with its kind's parameters", () => {
    const parameters = { molecular_weights: 0, mean_molecular_weight: 1, mixture: 2 };
    for (const routine of routines) {
      const call = kt38if[functionName(routine)];
      check(typeof call === "function", routine.name);
      check(call.length === parameters[routine.kind], `${routine.name} takes ${call.length}`);
      check(call.name === functionName(routine), `${routine.name} is named ${call.name}`);
    }
  });

  add("ROUTINES is the table, frozen row by row", () => {
    check(Object.isFrozen(api.ROUTINES), "ROUTINES is not frozen");
    check(api.ROUTINES.length === routines.length, `${api.ROUTINES.length} rows`);
    api.ROUTINES.forEach((row, i) => {
      check(Object.isFrozen(row), `row ${i} is not frozen`);
      check(row.name === routines[i].name && row.kind === routines[i].kind &&
            row.method === functionName(routines[i]), `row ${i}: ${row.name}`);
    });
    throwsLike(() => { "use strict"; api.ROUTINES[0].kind = "mixture"; }, TypeError, /./, "a row changed");
  });

  add("the raw routines: the library's exports, in an instance of their own", () => {
    const { raw } = kt38if;
    const names = Object.keys(raw).filter((k) => k.startsWith("KT38IF_"));
    check(names.join() === routines.map((r) => r.name).join(), `raw routines ${names}`);
    check(raw.hostBase % 8 === 0, `hostBase ${raw.hostBase}`);
    const lay = () => {
      const base = raw.hostBase;
      const f64 = new Float64Array(raw.memory.buffer);
      const i64 = new BigInt64Array(raw.memory.buffer);
      f64.set([300, 0, 0.79, 0.21], base / 8);
      i64.set([2n, 1n, 2n, 3n, 1n], base / 8 + 4);  // NSPEC, IVPTR, IPPTR
      raw.KT38IF_PUGVISC(base, base + 32, base + 80, 0, base + 40, base + 64, 0);
      return new Float64Array(raw.memory.buffer)[base / 8 + 10];
    };
    check(lay() === kt38if.viscosity(300, AIR), "raw viscosity");
    // A host that grows the raw memory and fills it leaves the functions be.
    raw.memory.grow(1);
    new Uint8Array(raw.memory.buffer).fill(0xff, raw.hostBase);
    check(lay() === kt38if.viscosity(300, AIR), "raw viscosity after a grow");
    sameArray(kt38if.viscosity([300, 400], AIR), [kt38if.viscosity(300, AIR), kt38if.viscosity(400, AIR)],
              "the functions after the host's grow");
  });

  const bad = [
    ["T a string", () => kt38if.enthalpy("300", AIR), TypeError, /temperatures must be a number or an array of numbers, not string/],
    ["T a BigInt", () => kt38if.heatCapacity(300n, AIR), TypeError, /not bigint/],
    ["T null", () => kt38if.heatCapacity(null, AIR), TypeError, /not null/],
    ["T of strings", () => kt38if.viscosity(["300"], AIR), TypeError, /temperatures must be real numbers, not string/],
    ["T a BigInt64Array", () => kt38if.enthalpy(new BigInt64Array(2), AIR), TypeError, /not a BigInt64Array/],
    ["x a number", () => kt38if.enthalpy(300, 0.79), TypeError, /mole fractions must be a pair/],
    ["x a string", () => kt38if.enthalpy(300, "0.79,0.21"), TypeError, /not string/],
    ["x with a string", () => kt38if.enthalpy(300, [0.79, "0.21"]), TypeError, /real numbers, not string/],
    ["x with a boolean", () => kt38if.meanMolecularWeight([true, 0]), TypeError, /not boolean/],
    ["x of BigInts", () => kt38if.meanMolecularWeight(new BigUint64Array(2)), TypeError, /not a BigUint64Array/],
    ["x of three", () => kt38if.viscosity(300, [0.7, 0.2, 0.1]), RangeError, /a pair of 2 numbers, got 3/],
    ["x of one", () => kt38if.meanMolecularWeight([1]), RangeError, /got 1/],
    ["a pair of three", () => kt38if.viscosity(300, [AIR, [0.7, 0.2, 0.1]]), RangeError, /element 1 .* has 3 numbers/],
    ["a pair not an array", () => kt38if.viscosity(300, [AIR, 0.5]), TypeError, /element 1 .* is number, not a pair/],
    ["x of odd length", () => kt38if.enthalpy(300, new Float64Array(3)), RangeError, /even length, got length 3/],
    ["counts that differ", () => kt38if.enthalpy(new Float64Array(2), new Float64Array(6)), RangeError, /2 temperatures do not broadcast against 3 pairs/],
    ["no T against pairs", () => kt38if.enthalpy([], new Float64Array(6)), RangeError, /0 temperatures do not broadcast/],
    ["a length that is none", () => kt38if.enthalpy({ length: -1 }, AIR), RangeError, /no array length/],
  ];
  for (const [what, call, type, pattern] of bad) {
    add(`bad input: ${what}`, () => {
      throwsLike(call, type, pattern, what);
      // The call before leaves nothing behind.
      check(kt38if.viscosity(300, AIR) === scalar("viscosity", 300, ...AIR), `${what}: the next call`);
    });
  }

  add("sha256Plain gives the published digests", () => {
    for (const [text, digest] of SHA256_VECTORS) {
      const input = Uint8Array.from(text, (c) => c.charCodeAt(0));
      check(api.sha256Plain(input) === digest, `"${text}"`);
      check(api.sha256Plain(input.buffer) === digest, `"${text}" as an ArrayBuffer`);
    }
    check(api.sha256Plain(new Uint8Array(1_000_000).fill(0x61)) ===
          "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0", "a million a's");
    throwsLike(() => api.sha256Plain("abc"), TypeError, /ArrayBuffer/, "a string");
  });

  // The structural check, reached through a compiled module (no digest):
  // the routines, and the array loops of the rows that have one.
  const exportsOf = (changes) => {
    const functions = routines.flatMap((r) => {
      const loop = `kt38if_array_${r.name.slice(7).toLowerCase()}`;
      const own = [[r.name, 7]];
      if (r.vector !== undefined && r.kind === "mixture") own.push([loop, 6]);
      if (r.vector !== undefined && r.kind === "mean_molecular_weight") own.push([loop, 4]);
      return own;
    });
    return changes(functions);
  };
  const refusals = [
    ["a routine of six addresses", (f) => f.map(([n, a]) => [n, n === routines[4].name ? 6 : a]),
     /no routine KT38IF_\w+ of 7 arguments/],
    ["an array loop of five arguments", (f) => f.map(([n, a]) => [n, a === 6 ? 5 : a]),
     /no array loop kt38if_array_\w+ of 6 arguments/],
    ["no routines", () => [], /no routine KT38IF_PUMOLWTS/],
  ];
  add("a compiled module is checked for the routines and their arities", () => {
    const whole = new WebAssembly.Module(fakeModule({ functions: exportsOf((f) => f) }));
    const taken = api.initSync(whole);
    check(taken !== kt38if && api.initSync(whole) === taken,
          "a module of all the exports is taken, as its own instance, once");
    for (const [what, change, pattern] of refusals) {
      const module = new WebAssembly.Module(fakeModule({ functions: exportsOf(change) }));
      throwsLike(() => api.initSync(module), Error, pattern, what);
    }
    for (const [what, parts, pattern] of [
      ["no heap base", { heapBase: false }, /no __heap_base/],
      ["no memory", { memory: false }, /no memory/],
      ["an import", { imports: [["env", "clock", 1]] }, /not a kt38if module: it imports env\.clock/],
    ]) {
      const module = new WebAssembly.Module(fakeModule({ functions: exportsOf((f) => f), ...parts }));
      throwsLike(() => api.initSync(module), Error, pattern, what);
    }
  });

  add("initSync takes the module's bytes, checked, and gives the one instance", () => {
    const again = api.initSync(bytes);
    check(again === kt38if, "initSync(bytes) is not the object of the package's bytes");
    check(api.initSync(bytes.slice().buffer) === again, "initSync(ArrayBuffer)");
    const damaged = bytes.slice();
    damaged[damaged.length - 9] ^= 0xff;
    throwsLike(() => api.initSync(damaged), Error, /not this package's module \(SHA-256 [0-9a-f]{64}/,
               "damaged bytes");
    throwsLike(() => api.initSync("kt38if.wasm"), TypeError, /takes the module's bytes/, "a string");
  });

  if (asyncCompile) {
    add("load() takes bytes and compiled modules, each the same object again", async () => {
      check(await api.load(bytes) === kt38if, "load(bytes)");
      check(await api.load(new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength)) === kt38if,
            "load(DataView)");
      const module = await WebAssembly.compile(bytes);
      const own = await api.load(module);
      check(own !== kt38if && await api.load(module) === own, "load(module) twice");
      check(own.viscosity(300, AIR) === kt38if.viscosity(300, AIR), "its viscosity");
      const damaged = bytes.slice();
      damaged[100] ^= 1;
      await rejectsLike(api.load(damaged), /the bytes given to load\(\) is not this package's module/,
                        "damaged bytes");
      await rejectsLike(api.load(42), /load\(\) takes a URL, a path, the module's bytes/, "a number");
      const importing = new WebAssembly.Module(fakeModule({ functions: [], imports: [["env", "f", 0]] }));
      await rejectsLike(api.load(importing), /the WebAssembly.Module given to load\(\) is not a kt38if module: it imports env\.f/,
                        "a module that imports");
    });

    add("bytes changed after load() was called do not change what it compiles", async () => {
      const mine = bytes.slice();
      const loading = api.load(mine);
      mine.fill(0);
      check(await loading === kt38if, "the bytes as given");
    });
  }

  if (asyncCompile && typeof Response === "function") {
    add("a Response: streamed only when it says application/wasm", async () => {
      for (const type of ["application/wasm", "application/octet-stream", "Application/WASM; x=1"]) {
        const response = new Response(bytes, { headers: { "Content-Type": type } });
        check(await api.load(response) === kt38if, type);
      }
      await rejectsLike(api.load(new Response("missing", { status: 404 })), /HTTP 404/, "a 404");
      const used = new Response(bytes);
      await used.arrayBuffer();
      await rejectsLike(api.load(used), /cannot read the Response given to load\(\)/, "a used Response");
    });
  }
  return checks;
}
