// kt38if for JavaScript, what every entry shares: the routines of the
// WebAssembly module kt38if.wasm as functions, its loading from bytes, a
// Response, a URL or a compiled module, and its checks.  Nothing is
// computed here: a number with one pair is one call of its routine, and an
// array is one call of the module's array loop for that routine
// (array_loop.cpp), which gives every value the bits of that routine, or,
// for a routine the module has no loop for (the table's arrayLoop), one
// call of the routine per value.
//
// The entries kt38if.js (browsers, bundlers) and kt38if_node.js (Node, which
// adds paths and files) say where the package's own module lies and how a
// string names a source; nothing here imports anything of a platform.
import { moduleSha256 } from "./kt38if_module.js";
import { ROUTINES } from "./routines.js";

export { ROUTINES };

const SPECIES = 2;
const PAGE_BYTES = 65536;
const NAME_PREFIX = "KT38IF_";

// The arguments of each kind's routine and of its array loop (none for the
// molecular weights, which take no array), where the module has one.
const ROUTINE_ARGUMENTS = 7;
const KINDS = Object.freeze({
  __proto__: null,
  molecular_weights: Object.freeze({ parameters: 0, loopArguments: undefined }),
  mean_molecular_weight: Object.freeze({ parameters: 1, loopArguments: 4 }),
  mixture: Object.freeze({ parameters: 2, loopArguments: 6 }),
});

function kindOf(routine) {
  if (!Object.hasOwn(KINDS, routine.kind)) {
    throw new Error(`kt38if: ${routine.name} is of no known kind: ${routine.kind}`);
  }
  return KINDS[routine.kind];
}
for (const routine of ROUTINES) kindOf(routine);

// The module's array loop for a routine: kt38if_array_ and the routine's
// name after KT38IF_, in lower case.
function loopName(routine) {
  return `kt38if_array_${routine.name.slice(NAME_PREFIX.length).toLowerCase()}`;
}

// The package's own arguments, from the module's heap base: RVARS = (T,
// unused, x1, x2) with IVPTR = (1, 2, 3) and IXPTR = 3, RPROPS of two, then
// the integers, and the positions of a call per value (EACH_IVPTR,
// EACH_IXPTR); the array calls' operands after them.
const RVARS = 0;
const RPROPS = 32;
const NSPEC = 48;
const IVPTR = 56;
const IXPTR = 80;
const IPPTR = 88;
const IFLAG = 96;
const EACH_IVPTR = 104;
const EACH_IXPTR = 128;
const SCRATCH_BYTES = 136;

function describe(value) {
  if (value === null) return "null";
  if (Array.isArray(value)) return "Array";
  if (typeof value === "object") return value.constructor?.name ?? "object";
  return typeof value;
}

// A typed array's kind and length from its internal slots, so that one from
// another realm counts alike and no getter of the caller's runs.
const TypedArray = Object.getPrototypeOf(Int8Array.prototype);
const typedArrayTag = Object.getOwnPropertyDescriptor(TypedArray, Symbol.toStringTag).get;
const typedArrayLength = Object.getOwnPropertyDescriptor(TypedArray, "length").get;

function typedArrayKind(value) {
  return ArrayBuffer.isView(value) ? typedArrayTag.call(value) : undefined;
}

// The length of an array-like (an object with a numeric length), read
// once, or undefined for anything else.
function lengthOf(value, what) {
  if (typeof value !== "object" || value === null) return undefined;
  const length = value.length;
  if (typeof length !== "number") return undefined;
  if (!Number.isSafeInteger(length) || length < 0) {
    throw new RangeError(`${what} has no array length: ${length}`);
  }
  return length;
}

function realNumber(value, what) {
  if (typeof value !== "number") throw new TypeError(`${what} must be real numbers, not ${describe(value)}`);
  return value;
}

function noBigInts(kind, what) {
  if (kind.startsWith("Big")) throw new TypeError(`${what} must be real numbers, not a ${kind}`);
}

// The temperatures: one number, or values (a typed array of numbers, or a
// Float64Array read from any other array-like of numbers, each element read
// once).
function temperatures(t) {
  const what = "temperatures";
  if (typeof t === "number") return { number: t, values: undefined, length: 1 };
  const kind = typedArrayKind(t);
  if (kind !== undefined) {
    noBigInts(kind, what);
    return { number: undefined, values: t, length: typedArrayLength.call(t) };
  }
  const length = lengthOf(t, what);
  if (length === undefined) {
    throw new TypeError(`${what} must be a number or an array of numbers, not ${describe(t)}`);
  }
  const values = new Float64Array(length);
  for (let i = 0; i < length; ++i) values[i] = realNumber(t[i], what);
  return { number: undefined, values, length };
}

// The mole fractions: one pair (an array of two numbers), or pairs (a typed
// array of even length, flat, or an array of pairs), each element read once.
function fractions(x) {
  const what = "mole fractions";
  const kind = typedArrayKind(x);
  if (kind !== undefined) {
    noBigInts(kind, what);
    const length = typedArrayLength.call(x);
    if (length % SPECIES !== 0) {
      throw new RangeError(`${what} need pairs: a typed array of even length, got length ${length}`);
    }
    return { pair: undefined, values: x, pairs: length / SPECIES };
  }
  const length = lengthOf(x, what);
  if (length === undefined) {
    throw new TypeError(
      `${what} must be a pair of numbers, an array of pairs or a typed array of pairs, not ${describe(x)}`);
  }
  if (length === 0) return { pair: undefined, values: new Float64Array(0), pairs: 0 };
  const first = x[0];
  const firstLength = lengthOf(first, what);
  if (firstLength === undefined) {
    realNumber(first, what);
    if (length !== SPECIES) {
      throw new RangeError(`${what} need a pair of ${SPECIES} numbers, got ${length}`);
    }
    return { pair: [first, realNumber(x[1], what)], values: undefined, pairs: 1 };
  }
  const values = new Float64Array(SPECIES * length);
  for (let i = 0; i < length; ++i) {
    const pair = i === 0 ? first : x[i];
    const size = i === 0 ? firstLength : lengthOf(pair, what);
    if (size === undefined) {
      throw new TypeError(`${what}: element ${i} of the array of pairs is ${describe(pair)}, not a pair`);
    }
    if (size !== SPECIES) {
      throw new RangeError(`${what}: element ${i} of the array of pairs has ${size} numbers, not ${SPECIES}`);
    }
    values[2 * i] = realNumber(pair[0], what);
    values[2 * i + 1] = realNumber(pair[1], what);
  }
  return { pair: undefined, values, pairs: length };
}

// How many results a call gives, by the rule NumPy broadcasts by: equal
// counts, or one of them a single value.
function resultCount(temperatureCount, pairCount) {
  if (temperatureCount === pairCount || pairCount === 1) return temperatureCount;
  if (temperatureCount === 1) return pairCount;
  throw new RangeError(
    `${temperatureCount} temperatures do not broadcast against ${pairCount} pairs of mole fractions`);
}

// The instance's exports, checked to be a kt38if module's: each routine
// with its seven addresses, each array loop the table names with its
// arguments, the memory and the heap base.
function checkedExports(instance, where) {
  const exports = instance.exports;
  const problems = [];
  const isFunction = (name, count) => typeof exports[name] === "function" && exports[name].length === count;
  for (const routine of ROUTINES) {
    if (!isFunction(routine.name, ROUTINE_ARGUMENTS)) {
      problems.push(`no routine ${routine.name} of ${ROUTINE_ARGUMENTS} arguments`);
    }
    const { loopArguments } = kindOf(routine);
    if (routine.arrayLoop && loopArguments !== undefined &&
        !isFunction(loopName(routine), loopArguments)) {
      problems.push(`no array loop ${loopName(routine)} of ${loopArguments} arguments`);
    }
  }
  if (!(exports.memory instanceof WebAssembly.Memory)) problems.push("no memory");
  if (!(exports.__heap_base instanceof WebAssembly.Global)) problems.push("no __heap_base");
  if (problems.length > 0) {
    throw new Error(`kt38if: ${where} is not a kt38if module: ${problems.join(", ")}`);
  }
  return exports;
}

function alignedHeapBase(exports) {
  return Math.ceil(exports.__heap_base.value / 8) * 8;
}

// The routines of one instance as functions that need no `this`: the
// instance and its memory are the package's alone (the raw routines have an
// instance of their own), and the memory grows for the arrays of a call.
function functionsOf(exports) {
  const { memory } = exports;
  const base = alignedHeapBase(exports);
  const arrays = base + SCRATCH_BYTES;
  let f64;
  let i32;
  const renew = () => {
    f64 = new Float64Array(memory.buffer);
    i32 = new Int32Array(memory.buffer);
  };
  const room = (bytes) => {
    const missing = arrays + bytes - memory.buffer.byteLength;
    if (missing > 0) {
      try {
        memory.grow(Math.ceil(missing / PAGE_BYTES));
      } catch (error) {
        throw new RangeError(`kt38if: arrays of ${bytes} bytes do not fit in the module's memory`,
                             { cause: error });
      }
      renew();
    }
  };
  room(0);
  renew();
  const i64 = new BigInt64Array(memory.buffer, base, SCRATCH_BYTES / 8);
  i64[NSPEC / 8] = BigInt(SPECIES);
  i64.set([1n, 2n, 3n], IVPTR / 8);
  i64[IXPTR / 8] = 3n;
  i64[IPPTR / 8] = 1n;
  i64.fill(0n, EACH_IVPTR / 8, (EACH_IXPTR + 8) / 8);
  const rvars = (base + RVARS) / 8;
  const result = (base + RPROPS) / 8;

  // Writes an operand's values (a Float64Array made here, or the caller's
  // typed array, converted by set) at byte `at`.
  const write = (values, at) => f64.set(values, at / 8);

  const molecularWeights = (routine) => () => {
    routine(0, 0, base + RPROPS, base + NSPEC, 0, base + IPPTR, 0);
    return f64.slice(result, result + SPECIES);
  };

  const meanMolecularWeight = (routine, loop) => (x) => {
    const given = fractions(x);
    if (given.pair !== undefined) {
      f64[rvars + 2] = given.pair[0];
      f64[rvars + 3] = given.pair[1];
      routine(base + RVARS, base + NSPEC, base + RPROPS, 0, base + IXPTR, base + IPPTR, base + IFLAG);
      return f64[result];
    }
    const count = given.pairs;
    room(8 * (SPECIES * count + count));
    const out = arrays + 8 * SPECIES * count;
    write(given.values, arrays);
    if (count > 0) loop(arrays, SPECIES, out, count);
    return f64.slice(out / 8, out / 8 + count);
  };

  const mixture = (routine, loop) => (t, x) => {
    const temperature = temperatures(t);
    const given = fractions(x);
    if (temperature.number !== undefined && given.pair !== undefined) {
      f64[rvars] = temperature.number;
      f64[rvars + 2] = given.pair[0];
      f64[rvars + 3] = given.pair[1];
      routine(base + RVARS, base + NSPEC, base + RPROPS, 0, base + IVPTR, base + IPPTR, 0);
      return f64[result];
    }
    const count = resultCount(temperature.length, given.pairs);
    const pairValues = SPECIES * given.pairs;
    room(8 * (pairValues + temperature.length + count));
    const xAt = arrays;
    const tAt = xAt + 8 * pairValues;
    const out = tAt + 8 * temperature.length;
    if (given.pair !== undefined) {
      write(given.pair, xAt);
    } else {
      write(given.values, xAt);
    }
    if (temperature.number !== undefined) {
      f64[tAt / 8] = temperature.number;
    } else {
      write(temperature.values, tAt);
    }
    if (count > 0) {
      loop(tAt, temperature.length === 1 ? 0 : 1, xAt, given.pairs === 1 ? 0 : SPECIES, out, count);
    }
    return f64.slice(out / 8, out / 8 + count);
  };

  // A routine without an array loop: one call of it per value, with the
  // loop's arguments.  Its RVARS is the operands themselves: the positions
  // (from 1, in doubles from `arrays`, low words of 64-bit integers) of the
  // value's temperature and pair go in EACH_IVPTR or EACH_IXPTR, and the
  // routine stores its result straight into OUT, so no value is copied.
  const position = (at, i, step) => (at - arrays) / 8 + 1 + i * step;
  const perValue = {
    molecular_weights: () => undefined,
    mean_molecular_weight: (routine) => (xAt, xStep, out, count) => {
      for (let i = 0; i < count; ++i) {
        i32[(base + EACH_IXPTR) / 4] = position(xAt, i, xStep);
        routine(arrays, base + NSPEC, out + 8 * i, 0, base + EACH_IXPTR, base + IPPTR, base + IFLAG);
      }
    },
    mixture: (routine) => (tAt, tStep, xAt, xStep, out, count) => {
      for (let i = 0; i < count; ++i) {
        i32[(base + EACH_IVPTR) / 4] = position(tAt, i, tStep);
        i32[(base + EACH_IVPTR + 16) / 4] = position(xAt, i, xStep);
        routine(arrays, base + NSPEC, out + 8 * i, 0, base + EACH_IVPTR, base + IPPTR, 0);
      }
    },
  };

  const makers = { molecular_weights: molecularWeights, mean_molecular_weight: meanMolecularWeight,
                   mixture };
  const functions = {};
  for (const routine of ROUTINES) {
    kindOf(routine);
    const own = exports[routine.name];
    const loop = routine.arrayLoop ? exports[loopName(routine)] : perValue[routine.kind](own);
    const call = makers[routine.kind](own, loop);
    Object.defineProperty(call, "name", { value: routine.method });
    functions[routine.method] = call;
  }
  return functions;
}

// The raw routines of an instance of their own, whose memory is the host's
// from hostBase on.
function rawOf(exports) {
  const raw = {};
  for (const { name } of ROUTINES) raw[name] = exports[name];
  raw.memory = exports.memory;
  raw.hostBase = alignedHeapBase(exports);
  return Object.freeze(raw);
}

function kt38ifOf(own, forRaw, where) {
  const functions = functionsOf(checkedExports(own, where));
  return Object.freeze({ ...functions, raw: rawOf(checkedExports(forRaw, where)) });
}

// SHA-256 (FIPS 180-4) in plain JavaScript, the same in every engine and
// synchronous, for initSync and for pages without crypto.subtle (plain HTTP
// from another host).
const K = Uint32Array.from(
  "428a2f98 71374491 b5c0fbcf e9b5dba5 3956c25b 59f111f1 923f82a4 ab1c5ed5 d807aa98 12835b01 243185be 550c7dc3 72be5d74 80deb1fe 9bdc06a7 c19bf174 e49b69c1 efbe4786 0fc19dc6 240ca1cc 2de92c6f 4a7484aa 5cb0a9dc 76f988da 983e5152 a831c66d b00327c8 bf597fc7 c6e00bf3 d5a79147 06ca6351 14292967 27b70a85 2e1b2138 4d2c6dfc 53380d13 650a7354 766a0abb 81c2c92e 92722c85 a2bfe8a1 a81a664b c24b8b70 c76c51a3 d192e819 d6990624 f40e3585 106aa070 19a4c116 1e376c08 2748774c 34b0bcb5 391c0cb3 4ed8aa4a 5b9cca4f 682e6ff3 748f82ee 78a5636f 84c87814 8cc70208 90befffa a4506ceb bef9a3f7 c67178f2"
    .split(" "), (h) => parseInt(h, 16));

// The bytes of an ArrayBuffer, a SharedArrayBuffer or any view, as a view
// (not a copy), or undefined for anything else.
function bytesOf(source) {
  if (ArrayBuffer.isView(source)) {
    return new Uint8Array(source.buffer, source.byteOffset, source.byteLength);
  }
  const tag = Object.prototype.toString.call(source);
  if (tag === "[object ArrayBuffer]" || tag === "[object SharedArrayBuffer]") {
    return new Uint8Array(source);
  }
  return undefined;
}

export function sha256Plain(input) {
  const bytes = bytesOf(input);
  if (bytes === undefined) {
    throw new TypeError(`sha256Plain takes an ArrayBuffer or a view of one, not ${describe(input)}`);
  }
  const length = Math.ceil((bytes.length + 9) / 64) * 64;
  const padded = new Uint8Array(length);
  padded.set(bytes);
  padded[bytes.length] = 0x80;
  const view = new DataView(padded.buffer);
  view.setUint32(length - 8, Math.floor(bytes.length / 0x20000000));
  view.setUint32(length - 4, (bytes.length * 8) >>> 0);
  const h = Uint32Array.of(0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19);
  const w = new Uint32Array(64);
  const rotr = (x, n) => (x >>> n) | (x << (32 - n));
  for (let block = 0; block < length; block += 64) {
    for (let t = 0; t < 16; ++t) w[t] = view.getUint32(block + 4 * t);
    for (let t = 16; t < 64; ++t) {
      const s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >>> 3);
      const s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >>> 10);
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    let [a, b, c, d, e, f, g, k] = h;
    for (let t = 0; t < 64; ++t) {
      const t1 = (k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[t] + w[t]) >>> 0;
      const t2 = ((rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c))) >>> 0;
      k = g;
      g = f;
      f = e;
      e = (d + t1) >>> 0;
      d = c;
      c = b;
      b = a;
      a = (t1 + t2) >>> 0;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += k;
  }
  return Array.from(h, (v) => v.toString(16).padStart(8, "0")).join("");
}

function checkDigest(bytes, where) {
  const actual = sha256Plain(bytes);
  if (actual !== moduleSha256) {
    throw new Error(
      `kt38if: ${where} is not this package's module (SHA-256 ${actual}, expected ${moduleSha256}): reinstall the package`);
  }
}

function notCompiled(error, where) {
  return new Error(`kt38if: ${where} is not a WebAssembly module: ${error.message}`, { cause: error });
}

async function compiled(promise, where) {
  try {
    return await promise;
  } catch (error) {
    throw notCompiled(error, where);
  }
}

function isModule(source) {
  return source instanceof WebAssembly.Module ||
    Object.prototype.toString.call(source) === "[object WebAssembly.Module]";
}

function isResponse(source) {
  return typeof source === "object" && source !== null && typeof source.arrayBuffer === "function" &&
    typeof source.clone === "function" && typeof source.headers?.get === "function";
}

// (An engine's shell may have no URL at all.)
function isUrl(source) {
  return (typeof URL === "function" && source instanceof URL) ||
    Object.prototype.toString.call(source) === "[object URL]";
}

// The package's own module, once its bytes passed the digest: every source
// with those bytes shares one instance.  A compiled module given as such
// gets one of its own, as does each URL its own fetch.
let shared;
let sharing;
const moduleReady = new WeakMap();
const moduleMaking = new WeakMap();
const byUrl = new Map();

// A kt38if module imports nothing: one that does is refused before it is
// instantiated (with no imports it would not link).
function importsNothing(module, where) {
  const imports = WebAssembly.Module.imports(module);
  if (imports.length > 0) {
    const names = imports.map((entry) => `${entry.module}.${entry.name}`).join(", ");
    throw new Error(`kt38if: ${where} is not a kt38if module: it imports ${names}`);
  }
  return module;
}

async function instantiated(module, where) {
  importsNothing(module, where);
  const instances = await Promise.all(
    [WebAssembly.instantiate(module, {}), WebAssembly.instantiate(module, {})]);
  return kt38ifOf(instances[0], instances[1], where);
}

function instantiatedSync(module, where) {
  importsNothing(module, where);
  return kt38ifOf(new WebAssembly.Instance(module, {}), new WebAssembly.Instance(module, {}), where);
}

// Each pending promise is forgotten when it fails, so that a later call
// tries again.
function remembered(promise, forget) {
  promise.catch(forget);
  return promise;
}

function fromVerified(compile, where) {
  if (shared !== undefined) return shared;
  sharing ??= remembered((async () => {
    const made = await instantiated(await compile(), where);
    shared ??= made;
    return shared;
  })(), () => (sharing = undefined));
  return sharing;
}

function fromModule(module, where) {
  const ready = moduleReady.get(module);
  if (ready !== undefined) return ready;
  let making = moduleMaking.get(module);
  if (making === undefined) {
    making = remembered(instantiated(module, where).then((made) => {
      if (!moduleReady.has(module)) moduleReady.set(module, made);
      return moduleReady.get(module);
    }), () => moduleMaking.delete(module));
    moduleMaking.set(module, making);
  }
  return making;
}

async function fromBytes(source, where) {
  const bytes = bytesOf(source).slice();
  checkDigest(bytes, where);
  return fromVerified(() => compiled(WebAssembly.compile(bytes), where), where);
}

// Streaming compilation where the engine has it and the response says it
// holds a module (the engines refuse any other Content-Type), beside the
// copy of the bytes whose digest is checked first.
async function fromResponse(response, where) {
  if (!response.ok) throw new Error(`kt38if: cannot fetch ${where}: HTTP ${response.status}`);
  const streaming = typeof WebAssembly.compileStreaming === "function" &&
    response.headers.get("Content-Type") === "application/wasm";
  let bytes;
  let compiling;
  try {
    const copy = streaming ? response.clone() : response;
    if (streaming) {
      compiling = WebAssembly.compileStreaming(response);
      compiling.catch(() => {});
    }
    bytes = new Uint8Array(await copy.arrayBuffer());
  } catch (error) {
    throw new Error(`kt38if: cannot read ${where}: ${error.message}`, { cause: error });
  }
  checkDigest(bytes, where);
  return fromVerified(() => compiled(compiling ?? WebAssembly.compile(bytes), where), where);
}

async function fromUrl(url, host) {
  if (url.protocol === "file:" && host.readFile !== undefined) {
    const { bytes, where } = await host.readFile(url);
    return fromBytes(bytes, where);
  }
  let response;
  try {
    response = await fetch(url);
  } catch (error) {
    throw new Error(`kt38if: cannot fetch ${url.href}: ${error.message}`, { cause: error });
  }
  return fromResponse(response, url.href);
}

// load() for an entry: `host` turns a string into a URL (resolveString) and
// may read file: URLs itself (readFile, resolving to { bytes, where }).
export async function loadFrom(source, host) {
  if (isModule(source)) return fromModule(source, "the WebAssembly.Module given to load()");
  if (bytesOf(source) !== undefined) return fromBytes(source, "the bytes given to load()");
  if (isResponse(source)) {
    return fromResponse(source, source.url || "the Response given to load()");
  }
  let url;
  if (typeof source === "string") {
    url = host.resolveString(source);
  } else if (isUrl(source)) {
    url = new URL(String(source.href));
  } else {
    throw new TypeError("kt38if: load() takes a URL, a path, the module's bytes, a Response or a " +
                        `WebAssembly.Module, not ${describe(source)}`);
  }
  let made = byUrl.get(url.href);
  if (made === undefined) {
    made = remembered(fromUrl(url, host), () => byUrl.get(url.href) === made && byUrl.delete(url.href));
    byUrl.set(url.href, made);
  }
  return made;
}

// The module from its bytes (checked against the digest) or compiled, at
// once, for workers and for Node: browsers refuse to compile a module of
// this size synchronously on a page's main thread.
export function initSync(source) {
  const where = "the source given to initSync()";
  if (isModule(source)) {
    if (!moduleReady.has(source)) moduleReady.set(source, instantiatedSync(source, where));
    return moduleReady.get(source);
  }
  const given = bytesOf(source);
  if (given === undefined) {
    throw new TypeError(
      `kt38if: initSync() takes the module's bytes or a WebAssembly.Module, not ${describe(source)}`);
  }
  const bytes = given.slice();
  checkDigest(bytes, where);
  if (shared === undefined) {
    let module;
    try {
      module = new WebAssembly.Module(bytes);
    } catch (error) {
      throw notCompiled(error, where);
    }
    shared = instantiatedSync(module, where);
  }
  return shared;
}
