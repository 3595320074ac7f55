// The npm package as laid out for packing (KT38IF_PACKAGE): its API against
// the routines' own results, its errors before any call, and its loading.
import assert from "node:assert/strict";
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { after, describe, test } from "node:test";

import { mixtureCases } from "./case_tables.mjs";
import { exportedRoutines, packageMethod, routineTable } from "./module_path.mjs";

const packageDir = process.env.KT38IF_PACKAGE;
if (!packageDir) throw new Error("KT38IF_PACKAGE must name the laid-out npm package");
const { load } = await import(pathToFileURL(join(packageDir, "kt38if.js")).href);
const kt38if = await load();

// The mixture routines' methods, by routine.
const routineNames = Object.fromEntries(routineTable()
  .filter((routine) => routine.kind === "mixture")
  .map((routine) => [routine.name, packageMethod(routine)]));

function sameBits(a, b) {
  return Object.is(a, b) || (Number.isNaN(a) && Number.isNaN(b));
}

describe("the functions give the routines' bits", () => {
  // The conformance rows of two species: a number and one pair.
  const cases = mixtureCases().filter((c) => c.nspec === 2n);

  test("a number with one pair gives a number", () => {
    for (const c of cases) {
      const value = kt38if[routineNames[c.routine]](c.temperatureK, [c.x1, c.x2]);
      assert.equal(typeof value, "number");
      assert.ok(sameBits(value, c.expected), `${c.routine} at ${c.temperatureK}: ${value}`);
    }
  });

  test("arrays give a Float64Array, element by element the scalar call", () => {
    for (const name of Object.values(routineNames)) {
      const rows = cases.filter((c) => routineNames[c.routine] === name);
      const t = Float64Array.from(rows, (c) => c.temperatureK);
      const pairs = Float64Array.from(rows.flatMap((c) => [c.x1, c.x2]));
      const both = kt38if[name](t, pairs);
      assert.ok(both instanceof Float64Array);
      rows.forEach((c, i) => assert.ok(sameBits(both[i], c.expected), `${name} row ${i}`));
      // One pair for every temperature, one temperature for every pair.
      const air = kt38if[name](t, [0.79, 0.21]);
      t.forEach((tk, i) => assert.ok(sameBits(air[i], kt38if[name](tk, [0.79, 0.21]))));
      const at300 = kt38if[name](300, pairs);
      rows.forEach((c, i) => assert.ok(sameBits(at300[i], kt38if[name](300, [c.x1, c.x2]))));
      // A Float64Array of two is one pair; a one-element T still an array.
      assert.equal(kt38if[name](300, Float64Array.of(0.79, 0.21)), kt38if[name](300, [0.79, 0.21]));
      assert.deepEqual(kt38if[name](Float64Array.of(300), [0.79, 0.21]),
                       Float64Array.of(kt38if[name](300, [0.79, 0.21])));
      assert.deepEqual(kt38if[name](new Float64Array(0), [0.79, 0.21]), new Float64Array(0));
    }
  });

  test("molecular weights and the mean molecular weight", () => {
    assert.deepEqual(kt38if.molecularWeights(), Float64Array.of(28, 32));
    assert.equal(kt38if.meanMolecularWeight([0.79, 0.21]), 28.84);
    assert.equal(kt38if.meanMolecularWeight([-1, 2]), 36);
    assert.deepEqual(kt38if.meanMolecularWeight(Float64Array.of(1, 0, 0, 1, 0.5, 0.5)),
                     Float64Array.of(28, 32, 30));
  });

  test("values outside the physical range are computed", () => {
    assert.equal(kt38if.viscosity(0, [0.79, 0.21]), Infinity);
    assert.ok(kt38if.viscosity(-300, [0.79, 0.21]) > 0);
    assert.ok(Number.isFinite(kt38if.heatCapacity(300, [-0.5, 1.5])));
  });

  test("every routine of the table has its method, with its kind's parameters", () => {
    const parameters = { molecular_weights: 0, mean_molecular_weight: 1, mixture: 2 };
    for (const routine of routineTable()) {
      const method = kt38if[packageMethod(routine)];
      assert.equal(typeof method, "function", routine.name);
      assert.equal(method.length, parameters[routine.kind], routine.name);
    }
  });

  test("the raw routines are the library's exports", () => {
    const names = Object.keys(kt38if.raw).filter((k) => k.startsWith("KT38IF_"));
    assert.deepEqual(names, exportedRoutines());
  });

  test("the raw routines with their seven addresses", () => {
    const { raw } = kt38if;
    const base = raw.hostBase;
    const f64 = new Float64Array(raw.memory.buffer);
    const i64 = new BigInt64Array(raw.memory.buffer);
    f64.set([300, 0, 0.79, 0.21], base / 8);
    i64.set([2n, 1n, 2n, 3n, 1n], base / 8 + 4);  // NSPEC, IVPTR, IPPTR
    raw.KT38IF_PUGVISC(base, base + 32, base + 80, 0, base + 40, base + 64, 0);
    assert.equal(f64[base / 8 + 10], kt38if.viscosity(300, [0.79, 0.21]));
  });
});

describe("bad input throws before any call", () => {
  const bad = [
    ["T a string", () => kt38if.enthalpy("300", [0.79, 0.21]), TypeError, /temperatures must be a number or a Float64Array, not string/],
    ["T a plain array", () => kt38if.viscosity([300, 400], [0.79, 0.21]), TypeError, /not Array/],
    ["T a BigInt", () => kt38if.heatCapacity(300n, [0.79, 0.21]), TypeError, /not bigint/],
    ["T a Float32Array", () => kt38if.enthalpy(new Float32Array(2), [0.79, 0.21]), TypeError, /not Float32Array/],
    ["x a number", () => kt38if.enthalpy(300, 0.79), TypeError, /mole fractions must be/],
    ["x with a string", () => kt38if.enthalpy(300, [0.79, "0.21"]), TypeError, /real numbers, not string/],
    ["x with a boolean", () => kt38if.meanMolecularWeight([true, 0]), TypeError, /not boolean/],
    ["x of three", () => kt38if.viscosity(300, [0.7, 0.2, 0.1]), RangeError, /a pair of 2 numbers, got 3/],
    ["x of one", () => kt38if.meanMolecularWeight([1]), RangeError, /got 1/],
    ["x of odd length", () => kt38if.enthalpy(300, new Float64Array(3)), RangeError, /even length, got length 3/],
    ["counts that differ", () => kt38if.enthalpy(new Float64Array(2), new Float64Array(6)), RangeError, /length 2 do not broadcast against 3 pairs/],
  ];
  for (const [what, call, type, message] of bad) {
    test(what, () => {
      // A call made before the check would leave its state in memory.
      kt38if.enthalpy(777, [0.5, 0.5]);
      const before = new Uint8Array(kt38if.raw.memory.buffer).slice();
      assert.throws(call, (error) => error instanceof type && message.test(error.message));
      assert.deepEqual(new Uint8Array(kt38if.raw.memory.buffer), before);
    });
  }
});

test("the plain SHA-256 of pages without crypto.subtle is SHA-256", async () => {
  const { sha256Plain } = await import(pathToFileURL(join(packageDir, "kt38if.js")).href);
  const { createHash } = await import("node:crypto");
  const module = readFileSync(join(packageDir, "kt38if.wasm"));
  // Lengths about the padding's edges, and the module itself.
  for (const bytes of [0, 1, 55, 56, 63, 64, 65, 119, 120, 1000].map((n) => module.subarray(0, n))
    .concat([module])) {
    assert.equal(sha256Plain(bytes), createHash("sha256").update(bytes).digest("hex"), `${bytes.length} bytes`);
  }
});

describe("loading", () => {
  const folder = mkdtempSync(join(tmpdir(), "kt38if-package-"));
  after(() => rmSync(folder, { recursive: true, force: true }));
  const copy = (name) => {
    const dir = join(folder, name);
    cpSync(packageDir, dir, { recursive: true });
    return dir;
  };
  const loadFrom = async (dir) =>
    (await import(pathToFileURL(join(dir, "kt38if.js")).href)).load();

  test("a damaged module is an error naming it", async () => {
    const dir = copy("damaged");
    const bytes = readFileSync(join(dir, "kt38if.wasm"));
    bytes[bytes.length - 9] ^= 0xff;
    writeFileSync(join(dir, "kt38if.wasm"), bytes);
    await assert.rejects(loadFrom(dir), (e) =>
      e.message.includes(join(dir, "kt38if.wasm")) && /not this package's module/.test(e.message));
  });

  test("a truncated module is an error naming it", async () => {
    const dir = copy("truncated");
    const bytes = readFileSync(join(dir, "kt38if.wasm"));
    writeFileSync(join(dir, "kt38if.wasm"), bytes.subarray(0, 100));
    await assert.rejects(loadFrom(dir), (e) => e.message.includes(join(dir, "kt38if.wasm")));
  });

  test("another module is an error naming it", async () => {
    const dir = copy("other");
    // The smallest valid module: no kt38if routines in it.
    writeFileSync(join(dir, "kt38if.wasm"), Uint8Array.of(0, 0x61, 0x73, 0x6d, 1, 0, 0, 0));
    await assert.rejects(loadFrom(dir), (e) =>
      e.message.includes(join(dir, "kt38if.wasm")) && /SHA-256/.test(e.message));
  });

  test("a missing module is an error naming it", async () => {
    const dir = copy("missing");
    rmSync(join(dir, "kt38if.wasm"));
    await assert.rejects(loadFrom(dir), (e) =>
      e.message.includes(join(dir, "kt38if.wasm")) && /cannot read/.test(e.message));
  });

  test("a module that passes the digest but lacks routines is refused", async () => {
    const dir = copy("renamed");
    // The package's own digest of a module without the routines: the
    // structural check is the second line of defence.
    const empty = Uint8Array.of(0, 0x61, 0x73, 0x6d, 1, 0, 0, 0);
    writeFileSync(join(dir, "kt38if.wasm"), empty);
    const digest = Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", empty)),
                              (b) => b.toString(16).padStart(2, "0")).join("");
    writeFileSync(join(dir, "kt38if_module.js"), `export const moduleSha256 = "${digest}";\n`);
    await assert.rejects(loadFrom(dir), /is not a kt38if module: no routine KT38IF_PUMOLWTS/);
  });
});
