// The same-bits digest of the native suite (tests/same_bits): all the
// routines over one fixed set of calls, FNV-1a over the results' bits.  One
// ES module for Node and for a browser page, given the module's exports.
// The digest and count it must give are the routine table's
// (module_path.mjs, expectedSameBits).

// std::mt19937_64, for the random compositions: the native suite's states
// come from its bits.
function mt19937_64(seed) {
  const n = 312;
  const mask = (1n << 64n) - 1n;
  const state = new Array(n);
  state[0] = seed & mask;
  for (let i = 1; i < n; ++i) {
    const prev = state[i - 1];
    state[i] = (6364136223846793005n * (prev ^ (prev >> 62n)) + BigInt(i)) & mask;
  }
  let index = n;
  const upper = 0xffffffff80000000n;
  const lower = 0x7fffffffn;
  return () => {
    if (index >= n) {
      for (let i = 0; i < n; ++i) {
        const x = (state[i] & upper) | (state[(i + 1) % n] & lower);
        let xa = x >> 1n;
        if (x & 1n) xa ^= 0xb5026f5aa96619e9n;
        state[i] = state[(i + 156) % n] ^ xa;
      }
      index = 0;
    }
    let y = state[index++];
    y ^= (y >> 29n) & 0x5555555555555555n;
    y ^= (y << 17n) & 0x71d67fffeda60000n;
    y ^= (y << 37n) & 0xfff7eee000000000n;
    y ^= y >> 43n;
    return y & mask;
  };
}

// The fixed states (T, x1, x2), built as the native suite builds them.
export function fixedStates() {
  const states = [];
  const ratio = 1.001151955538169;
  for (const [x1, x2] of [[0.79, 0.21], [1.0, 0.0], [0.0, 1.0]]) {
    for (let t = 0.25; t <= 1e6; t *= ratio) {
      states.push([t, x1, x2], [-t, x1, x2]);
    }
  }
  const generator = mt19937_64(0x6469676573740an);
  const unit = () => Number(generator() >> 11n) * 2 ** -53;
  for (let i = 0; i < 20000; ++i) {
    const t = 1.0 + 3000.0 * unit();
    const x1 = 2.0 * unit() - 0.5;
    const x2 = 2.0 * unit() - 0.5;
    states.push([t, x1, x2]);
  }
  return states;
}

// Every result for the states, as the native suite's typical host lays them
// out: RVARS = (T, 0, x1, x2), IVPTR = (1, 2, 3), IXPTR = 3, each result at
// position 1.  `routines` are the routine table's rows, in its order: the
// first, the molecular weights, once, then for each state every other
// routine, by the arguments of its kind.  NaNs count as one NaN.
export function sameBitsDigest(exports, routines) {
  const base = Math.ceil(exports.__heap_base.value / 8) * 8;
  if (exports.memory.buffer.byteLength < base + 256) exports.memory.grow(1);
  const buffer = exports.memory.buffer;
  const reals = new Float64Array(buffer);
  const integers = new BigInt64Array(buffer);
  const bits = new BigUint64Array(buffer);
  const rvars = base;
  const rprops = base + 32;
  const nspec = base + 48;
  const ivptr = base + 56;
  const ixptr = base + 80;
  const ipptr = base + 88;
  const iflag = base + 96;
  integers[nspec / 8] = 2n;
  integers[ivptr / 8] = 1n;
  integers[ivptr / 8 + 1] = 2n;
  integers[ivptr / 8 + 2] = 3n;
  integers[ixptr / 8] = 3n;
  integers[ipptr / 8] = 1n;

  let hash = 0xcbf29ce484222325n;
  let count = 0;
  // FNV-1a over the result's bytes, least significant first.
  const add = (word = rprops / 8) => {
    let value = bits[word];
    if (Number.isNaN(reals[word])) value = 0x7ff8000000000000n;
    for (let byte = 0n; byte < 64n; byte += 8n) {
      hash ^= (value >> byte) & 0xffn;
      hash = (hash * 0x100000001b3n) & 0xffffffffffffffffn;
    }
    ++count;
  };
  const calls = {
    molecular_weights: (routine) => {
      routine(0, 0, rprops, nspec, 0, ipptr, 0);
      add();
      add(rprops / 8 + 1);
    },
    mean_molecular_weight: (routine) => {
      routine(rvars, nspec, rprops, 0, ixptr, ipptr, iflag);
      add();
    },
    mixture: (routine) => {
      routine(rvars, nspec, rprops, 0, ivptr, ipptr, 0);
      add();
    },
  };
  const [first, ...rest] = routines.map(({ name, kind }) => {
    if (!Object.hasOwn(calls, kind)) throw new Error(`${name} is of no known kind: ${kind}`);
    return () => calls[kind](exports[name]);
  });
  if (routines[0].kind !== "molecular_weights") {
    throw new Error(`the table's first routine, ${routines[0].name}, is not the molecular weights`);
  }
  first();
  for (const [t, x1, x2] of fixedStates()) {
    reals[rvars / 8] = t;
    reals[rvars / 8 + 1] = 0;
    reals[rvars / 8 + 2] = x1;
    reals[rvars / 8 + 3] = x2;
    for (const call of rest) call();
  }
  return { digest: hash, results: count };
}

// The same FNV-1a as sameBitsDigest's over a run of results (doubles, each
// NaN as one NaN), in 32-bit halves, which every engine computes quickly:
// the digest of the package's array calls.  The prime is 2^40 + 0x1b3, so
// a product is the low half times 0x1b3 (exact in a double) plus the low
// half shifted into the high one.
export function digestOfResults(values) {
  const bits = new DataView(new ArrayBuffer(8));
  let lo = 0x84222325;
  let hi = 0xcbf29ce4;
  for (const value of values) {
    bits.setFloat64(0, value, true);
    for (let byte = 0; byte < 8; ++byte) {
      const nanByte = byte === 6 ? 0xf8 : byte === 7 ? 0x7f : 0;
      lo = (lo ^ (Number.isNaN(value) ? nanByte : bits.getUint8(byte))) >>> 0;
      const product = lo * 0x1b3;
      const carry = Math.floor(product / 0x100000000);
      hi = (Math.imul(hi, 0x1b3) + carry + (lo << 8)) >>> 0;
      lo = product >>> 0;
    }
  }
  return (BigInt(hi) << 32n) | BigInt(lo);
}
