// The module's array loops called directly, as the package calls them, with
// a canary around every operand: for each count about the lanes' edges and
// each broadcast, every result is the routine's own for its value, and the
// loop writes its results and nothing else.
import assert from "node:assert/strict";
import { test } from "node:test";

import { moduleBytes, routineTable } from "./module_path.mjs";

const CANARY = 0x7ff4dead;
const GUARD = 4;  // doubles of canary before and after each operand

const instance = new WebAssembly.Instance(new WebAssembly.Module(moduleBytes()), {});
const { exports } = instance;
exports.memory.grow(1);
const base = Math.ceil(exports.__heap_base.value / 8) * 8;

function sameBits(a, b) {
  return Object.is(a, b) || (Number.isNaN(a) && Number.isNaN(b));
}

// The routine's own result for one value, laid out as a typical host does.
function routine(name, kind, t, x1, x2) {
  const f64 = new Float64Array(exports.memory.buffer);
  const i64 = new BigInt64Array(exports.memory.buffer);
  f64.set([t, 0, x1, x2], base / 8);
  i64.set([2n, 1n, 2n, 3n, 3n, 1n], base / 8 + 6);  // NSPEC, IVPTR, IXPTR, IPPTR
  if (kind === "mixture") exports[name](base, base + 48, base + 32, 0, base + 56, base + 88, 0);
  else exports[name](base, base + 48, base + 32, 0, base + 80, base + 88, base + 104);
  return f64[base / 8 + 4];
}

// Lays the operands out from `at` on, each between canaries; returns their
// addresses and a check that every canary and input is as it was.
function layout(at, operands) {
  const words = new Uint32Array(exports.memory.buffer);
  const f64 = new Float64Array(exports.memory.buffer);
  const addresses = {};
  let next = at;
  const guards = [];
  for (const [name, values] of Object.entries(operands)) {
    guards.push(next);
    next += 8 * GUARD;
    addresses[name] = next;
    f64.set(values, next / 8);
    next += 8 * values.length;
  }
  guards.push(next);
  for (const guard of guards) words.fill(CANARY, guard / 4, guard / 4 + 2 * GUARD);
  const intact = () => {
    const now = new Uint32Array(exports.memory.buffer);
    const view = new Float64Array(exports.memory.buffer);
    for (const guard of guards) {
      for (let i = guard / 4; i < guard / 4 + 2 * GUARD; ++i) assert.equal(now[i], CANARY, `word ${i}`);
    }
    for (const [name, values] of Object.entries(operands)) {
      if (name === "out") continue;
      values.forEach((v, i) => assert.ok(sameBits(view[addresses[name] / 8 + i], v), `${name}[${i}]`));
    }
  };
  return { addresses, intact };
}

const loops = routineTable().filter((r) => r.vector !== undefined).map((r) => ({
  ...r, loop: exports[`kt38if_array_${r.name.slice("KT38IF_".length).toLowerCase()}`],
}));

test("every loop, every count about the lanes and every broadcast, writes the routine's results alone", () => {
  const scratch = base + 256;
  for (const { name, kind, loop } of loops) {
    for (const count of [0, 1, 2, 3, 4, 5, 8, 9]) {
      for (const [tStep, xStep] of [[1, 2], [0, 2], [1, 0], [0, 0]]) {
        if (kind !== "mixture" && tStep === 0) continue;
        const t = Float64Array.from({ length: tStep === 0 ? 1 : count }, (_, i) => 250 + 37.5 * i);
        const pairCount = xStep === 0 ? 1 : count;
        const x = Float64Array.from({ length: 2 * pairCount }, (_, i) => (i % 2 === 0 ? 0.1 * (i % 7) : 0.3 + 0.05 * i));
        const out = new Float64Array(count).fill(-1);
        const { addresses, intact } = layout(scratch, kind === "mixture" ? { t, x, out } : { x, out });
        if (kind === "mixture") loop(addresses.t, tStep, addresses.x, xStep, addresses.out, count);
        else loop(addresses.x, xStep, addresses.out, count);
        const results = new Float64Array(exports.memory.buffer, addresses.out, count).slice();
        intact();
        for (let i = 0; i < count; ++i) {
          const tk = t[tStep * i];
          const expected = routine(name, kind, tk, x[xStep * i], x[xStep * i + 1]);
          assert.ok(sameBits(results[i], expected), `${name} count ${count} steps ${tStep},${xStep} [${i}]`);
        }
      }
    }
  }
});

test("the results may be written over the temperatures", () => {
  for (const { name, kind, loop } of loops.filter((l) => l.kind === "mixture")) {
    const t = Float64Array.of(200, 300, 400, 500, 600);
    const { addresses } = layout(base + 256, { t, x: Float64Array.of(0.79, 0.21) });
    loop(addresses.t, 1, addresses.x, 0, addresses.t, t.length);
    const results = new Float64Array(exports.memory.buffer, addresses.t, t.length);
    t.forEach((tk, i) => assert.ok(sameBits(results[i], routine(name, kind, tk, 0.79, 0.21)), `${name} [${i}]`));
  }
});
