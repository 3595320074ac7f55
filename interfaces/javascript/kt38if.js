// kt38if for JavaScript: the library's routines in a WebAssembly module
// (kt38if.wasm, beside this file), called exactly as a host calls them, with
// 64-bit integers and 1-based positions, one call per value.  Nothing is
// computed here; every number comes from the module, with the bits of the
// native library.
//
//   import { load } from "kt38if";
//   const kt38if = await load();
//   kt38if.viscosity(300, [0.79, 0.21]); // air at 300 K, Pa*s
//
// Units: temperature K, molecular weight g/mol, enthalpy kJ/mol (from
// 273.15 K), heat capacity kJ/(mol*K), viscosity Pa*s.
import { moduleSha256 } from "./kt38if_module.js";
import { ROUTINES } from "./routines.js";

const SPECIES = 2;
const ARGUMENTS = 7;

// The package's own arguments, laid out from the module's heap base: RVARS =
// (T, unused, x1, x2) with IVPTR = (1, 2, 3) and IXPTR = 3, RPROPS of two,
// then the integers.  A host that calls the raw routines lays its own from
// hostBase on.
const RVARS = 0;
const RPROPS = 32;
const NSPEC = 48;
const IVPTR = 56;
const IXPTR = 80;
const IPPTR = 88;
const IFLAG = 96;
const SCRATCH_BYTES = 128;

function describe(value) {
  if (value === null) return "null";
  if (Array.isArray(value)) return "Array";
  if (typeof value === "object") return value.constructor?.name ?? "object";
  return typeof value;
}

// The temperatures: a number, or a Float64Array of them.
function temperatures(t) {
  if (typeof t === "number" || t instanceof Float64Array) return t;
  throw new TypeError(
    `temperatures must be a number or a Float64Array, not ${describe(t)}`,
  );
}

// The mole fractions as a Float64Array of pairs, and whether they were one
// pair (a number result for a number temperature).
function fractions(x) {
  if (x instanceof Float64Array) {
    if (x.length % SPECIES !== 0) {
      throw new RangeError(
        `mole fractions need pairs: a Float64Array of even length, got length ${x.length}`,
      );
    }
    return { pairs: x, one: x.length === SPECIES };
  }
  if (Array.isArray(x)) {
    if (x.length !== SPECIES) {
      throw new RangeError(`mole fractions need a pair of ${SPECIES} numbers, got ${x.length}`);
    }
    for (const value of x) {
      if (typeof value !== "number") {
        throw new TypeError(`mole fractions must be real numbers, not ${describe(value)}`);
      }
    }
    return { pairs: Float64Array.from(x), one: true };
  }
  throw new TypeError(
    `mole fractions must be an Array of 2 numbers or a Float64Array, not ${describe(x)}`,
  );
}

// How many results a call gives, by the rule NumPy broadcasts by: equal
// counts, or one of them a single value.
function resultCount(t, count) {
  if (typeof t === "number" || t.length === count) return count;
  if (count === 1) return t.length;
  throw new RangeError(
    `temperatures of length ${t.length} do not broadcast against ${count} pairs of mole fractions`,
  );
}

function checkedInstance(instance, where) {
  const exports = instance.exports;
  const problems = [];
  for (const { name } of ROUTINES) {
    if (typeof exports[name] !== "function" || exports[name].length !== ARGUMENTS) {
      problems.push(`no routine ${name} of ${ARGUMENTS} arguments`);
    }
  }
  if (!(exports.memory instanceof WebAssembly.Memory)) problems.push("no memory");
  if (!(exports.__heap_base instanceof WebAssembly.Global)) problems.push("no __heap_base");
  if (problems.length > 0) {
    throw new Error(`kt38if: ${where} is not a kt38if module: ${problems.join(", ")}`);
  }
  return exports;
}

function hex(digest) {
  return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, "0")).join("");
}

// SHA-256 (FIPS 180-4) in plain JavaScript, for pages outside a secure
// context (plain HTTP from another host), where crypto.subtle is missing.
const K = Uint32Array.from(
  "428a2f98 71374491 b5c0fbcf e9b5dba5 3956c25b 59f111f1 923f82a4 ab1c5ed5 d807aa98 12835b01 243185be 550c7dc3 72be5d74 80deb1fe 9bdc06a7 c19bf174 e49b69c1 efbe4786 0fc19dc6 240ca1cc 2de92c6f 4a7484aa 5cb0a9dc 76f988da 983e5152 a831c66d b00327c8 bf597fc7 c6e00bf3 d5a79147 06ca6351 14292967 27b70a85 2e1b2138 4d2c6dfc 53380d13 650a7354 766a0abb 81c2c92e 92722c85 a2bfe8a1 a81a664b c24b8b70 c76c51a3 d192e819 d6990624 f40e3585 106aa070 19a4c116 1e376c08 2748774c 34b0bcb5 391c0cb3 4ed8aa4a 5b9cca4f 682e6ff3 748f82ee 78a5636f 84c87814 8cc70208 90befffa a4506ceb bef9a3f7 c67178f2"
    .split(" "), (h) => parseInt(h, 16));

export function sha256Plain(input) {
  const bytes = new Uint8Array(input);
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
      const t1 = k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[t] + w[t];
      const t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      [k, g, f, e, d, c, b, a] = [g, f, e, (d + t1) >>> 0, c, b, a, (t1 + t2) >>> 0];
    }
    [a, b, c, d, e, f, g, k].forEach((v, i) => (h[i] += v));
  }
  const out = new DataView(new ArrayBuffer(32));
  h.forEach((v, i) => out.setUint32(4 * i, v));
  return hex(out.buffer);
}

async function sha256(bytes, subtle) {
  if (subtle === undefined) return sha256Plain(bytes);
  return hex(await subtle.digest("SHA-256", bytes));
}

function checkDigest(actual, where) {
  if (actual !== moduleSha256) {
    throw new Error(
      `kt38if: ${where} is not this package's module (SHA-256 ${actual}, expected ${moduleSha256}): reinstall the package`,
    );
  }
}

async function compiled(promise, where) {
  try {
    return await promise;
  } catch (error) {
    throw new Error(`kt38if: ${where} is not a WebAssembly module: ${error.message}`, {
      cause: error,
    });
  }
}

const inNode = typeof process === "object" && typeof process.versions?.node === "string";

// The module's bytes, checked against the digest the package was built with,
// then compiled and instantiated: in Node from the file system, in a browser
// through fetch, streaming.
async function instantiate(url) {
  if (url.protocol === "file:" && inNode) {
    const { readFile } = await import("node:fs/promises");
    const { fileURLToPath } = await import("node:url");
    const { webcrypto } = await import("node:crypto");
    const path = fileURLToPath(url);
    let bytes;
    try {
      bytes = await readFile(path);
    } catch (error) {
      throw new Error(`kt38if: cannot read ${path}: ${error.message}`, { cause: error });
    }
    checkDigest(await sha256(bytes, webcrypto.subtle), path);
    const result = await compiled(WebAssembly.instantiate(bytes, {}), path);
    return checkedInstance(result.instance, path);
  }
  const where = url.href;
  let response;
  try {
    response = await fetch(url);
  } catch (error) {
    throw new Error(`kt38if: cannot fetch ${where}: ${error.message}`, { cause: error });
  }
  if (!response.ok) throw new Error(`kt38if: cannot fetch ${where}: HTTP ${response.status}`);
  const copy = response.clone();
  const bytes = await copy.arrayBuffer();
  checkDigest(await sha256(bytes, globalThis.crypto?.subtle), where);
  const streaming =
    typeof WebAssembly.instantiateStreaming === "function" &&
    response.headers.get("Content-Type") === "application/wasm";
  const result = await compiled(
    streaming ? WebAssembly.instantiateStreaming(response, {}) : WebAssembly.instantiate(bytes, {}),
    where,
  );
  return checkedInstance(result.instance, where);
}

class Kt38if {
  #exports;
  #base;
  #f64;
  #i64;

  constructor(exports) {
    this.#exports = exports;
    this.#base = exports.__heap_base.value;
    const raw = {};
    for (const { name } of ROUTINES) raw[name] = exports[name];
    raw.memory = exports.memory;
    raw.hostBase = this.#base + SCRATCH_BYTES;
    this.raw = Object.freeze(raw);
    if (exports.memory.buffer.byteLength < raw.hostBase) {
      exports.memory.grow(1);
    }
    this.#views();
  }

  // The memory's views, made again where a host grew the memory.
  #views() {
    const buffer = this.#exports.memory.buffer;
    if (this.#f64 === undefined || this.#f64.buffer !== buffer) {
      this.#f64 = new Float64Array(buffer);
      this.#i64 = new BigInt64Array(buffer);
    }
    const i64 = this.#i64;
    const at = this.#base / 8;
    i64[at + NSPEC / 8] = BigInt(SPECIES);
    i64[at + IVPTR / 8] = 1n;
    i64[at + IVPTR / 8 + 1] = 2n;
    i64[at + IVPTR / 8 + 2] = 3n;
    i64[at + IXPTR / 8] = 3n;
    i64[at + IPPTR / 8] = 1n;
    return this.#f64;
  }

  #molecularWeights(routine) {
    const f64 = this.#views();
    const b = this.#base;
    routine(0, 0, b + RPROPS, b + NSPEC, 0, b + IPPTR, 0);
    return f64.slice((b + RPROPS) / 8, (b + RPROPS) / 8 + SPECIES);
  }

  #meanMolecularWeight(routine, x) {
    const { pairs, one } = fractions(x);
    const f64 = this.#views();
    const b = this.#base;
    const rvars = (b + RVARS) / 8;
    const result = (b + RPROPS) / 8;
    const count = pairs.length / SPECIES;
    const out = new Float64Array(count);
    for (let i = 0; i < count; ++i) {
      f64[rvars + 2] = pairs[2 * i];
      f64[rvars + 3] = pairs[2 * i + 1];
      routine(b + RVARS, b + NSPEC, b + RPROPS, 0, b + IXPTR, b + IPPTR, b + IFLAG);
      out[i] = f64[result];
    }
    return one ? out[0] : out;
  }

  #mixture(routine, t, x) {
    const temperature = temperatures(t);
    const { pairs, one } = fractions(x);
    const count = resultCount(temperature, pairs.length / SPECIES);
    const f64 = this.#views();
    const b = this.#base;
    const rvars = (b + RVARS) / 8;
    const result = (b + RPROPS) / 8;
    const call = () => routine(b + RVARS, b + NSPEC, b + RPROPS, 0, b + IVPTR, b + IPPTR, 0);
    if (typeof temperature === "number" && one) {
      f64[rvars] = temperature;
      f64[rvars + 2] = pairs[0];
      f64[rvars + 3] = pairs[1];
      call();
      return f64[result];
    }
    const out = new Float64Array(count);
    const scalarT = typeof temperature === "number";
    const onePair = pairs.length === SPECIES;
    f64[rvars] = scalarT ? temperature : 0;
    f64[rvars + 2] = pairs[0];
    f64[rvars + 3] = pairs[1];
    for (let i = 0; i < count; ++i) {
      if (!scalarT) f64[rvars] = temperature[i];
      if (!onePair) {
        f64[rvars + 2] = pairs[2 * i];
        f64[rvars + 3] = pairs[2 * i + 1];
      }
      call();
      out[i] = f64[result];
    }
    return out;
  }

  // One method a routine of the table, by the code of its kind, with that
  // kind's parameters.
  static {
    for (const { name, kind, method } of ROUTINES) {
      const calls = {
        molecular_weights() {
          return this.#molecularWeights(this.#exports[name]);
        },
        mean_molecular_weight(x) {
          return this.#meanMolecularWeight(this.#exports[name], x);
        },
        mixture(t, x) {
          return this.#mixture(this.#exports[name], t, x);
        },
      };
      const call = Object.hasOwn(calls, kind) ? calls[kind] : undefined;
      if (call === undefined) throw new Error(`kt38if: ${name} is of no known kind: ${kind}`);
      Object.defineProperty(call, "name", { value: method });
      Object.defineProperty(Kt38if.prototype, method, {
        value: call,
        writable: true,
        configurable: true,
      });
    }
  }
}

// Loads the package's module, or the one at `url` (a URL or a string, taken
// relative to this file), and resolves to the routines.
export async function load(url = new URL("./kt38if.wasm", import.meta.url)) {
  return new Kt38if(await instantiate(new URL(url, import.meta.url)));
}
