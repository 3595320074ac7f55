// A host for the module's raw routines whose every argument stands in its
// own slot of linear memory, with canaries around it.  wasm has no guard
// pages: a stray read or write lands in the host's own memory without a
// fault.  So all the memory from the heap base on holds a canary pattern
// before each call, and after it the host lists every 8-byte word that
// changed, named by the argument it belongs to or the canary it broke.
import { readWasmFile } from "./wasm_file.mjs";

export const CANARY = 0x7ff4deadbeef5a5an;  // a signalling NaN no routine produces
const GAP_WORDS = 8;

export class GuardedHost {
  constructor(bytes) {
    this.data = readWasmFile(bytes).data;
    const instance = new WebAssembly.Instance(new WebAssembly.Module(bytes), {});
    this.exports = instance.exports;
    this.memory = instance.exports.memory;
    this.heapBase = instance.exports.__heap_base.value;
    if (this.memory.buffer.byteLength < this.heapBase + 65536) this.memory.grow(1);
  }

  // Lays out the arguments (each a list of BigInt or Number words, null for
  // an address of 0, or the name of an argument before it for its address), calls `routine` with their addresses and returns
  // { changed: ["RPROPS(2)", ...], words: {name: [values after the call]} }.
  // Numbers are laid out as reals, BigInts as 64-bit integers.
  call(routine, args) {
    const buffer = this.memory.buffer;
    const words = new BigUint64Array(buffer);
    const reals = new Float64Array(buffer);
    const first = Math.ceil(this.heapBase / 8);
    words.fill(CANARY, first);
    const slots = [];
    let next = first + GAP_WORDS;
    const addresses = [];
    for (const [name, values] of args) {
      if (values === null) {
        addresses.push(0);
        continue;
      }
      if (typeof values === "string") {
        // The address of an argument laid out before, passed again.
        addresses.push(slots.find((s) => s.name === values).at * 8);
        continue;
      }
      slots.push({ name, at: next, length: values.length, real: typeof values[0] === "number" });
      values.forEach((v, i) => {
        if (typeof v === "bigint") words[next + i] = BigInt.asUintN(64, v);
        else reals[next + i] = v;
      });
      addresses.push(next * 8);
      next += values.length + GAP_WORDS;
    }
    const before = words.slice();
    this.exports[routine](...addresses);
    const after = new BigUint64Array(this.memory.buffer);
    const changed = [];
    // The module's tables, below the heap base, stay as the file holds them;
    // its stack lies there too and may change.
    const memoryBytes = new Uint8Array(this.memory.buffer);
    for (const segment of this.data) {
      if (!segment.bytes.every((b, i) => memoryBytes[segment.offset + i] === b)) {
        changed.push(`the module's data at ${segment.offset}`);
      }
    }
    for (let w = first; w < after.length; ++w) {
      if (after[w] === before[w]) continue;
      const slot = slots.find((s) => w >= s.at - GAP_WORDS && w < s.at + s.length + GAP_WORDS);
      changed.push(slot ? `${slot.name}(${w - slot.at + 1})` : `word ${w}`);
    }
    const result = {};
    const realsAfter = new Float64Array(this.memory.buffer);
    for (const s of slots) {
      result[s.name] = s.real
        ? Array.from(realsAfter.subarray(s.at, s.at + s.length))
        : Array.from(after.subarray(s.at, s.at + s.length), (v) => BigInt.asIntN(64, v));
    }
    return { changed, words: result, slots };
  }
}
