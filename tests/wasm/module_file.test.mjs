// What the file kt38if.wasm holds, read from its bytes: no imports, no start
// function, every routine, the npm package's array loops, the memory
// and the heap base as its only exports, and one memory that the host may
// grow.
import assert from "node:assert/strict";
import { test } from "node:test";

import { exportedRoutines, moduleBytes, routineTable } from "./module_path.mjs";
import { readWasmFile } from "./wasm_file.mjs";

const bytes = moduleBytes();
const file = readWasmFile(bytes);

test("imports nothing", () => {
  assert.deepEqual(file.imports, []);
  assert.ok(!file.sections.some((s) => s.name === "import"), "an import section");
  const module = new WebAssembly.Module(bytes);
  assert.deepEqual(WebAssembly.Module.imports(module), []);
});

test("has no start function", () => {
  assert.equal(file.start, null);
});

// The package's array loop of each routine with a vector number, with its
// kind's arguments: addresses and steps of the operands, and the count.
const LOOP_ARGUMENTS = { mean_molecular_weight: 4, mixture: 6 };
const arrayLoops = routineTable().filter((r) => r.vector !== undefined).map((r) =>
  ({ name: `kt38if_array_${r.name.slice("KT38IF_".length).toLowerCase()}`, arguments: LOOP_ARGUMENTS[r.kind] }));

test("exports the routines, the array loops, its memory and the heap base alone", () => {
  const expected = [
    ...exportedRoutines().map((name) => ({ name, kind: "function" })),
    ...arrayLoops.map(({ name }) => ({ name, kind: "function" })),
    { name: "memory", kind: "memory" },
    { name: "__heap_base", kind: "global" },
  ];
  const byName = (a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);
  assert.deepEqual([...file.exports].sort(byName), expected.sort(byName));
  const instance = new WebAssembly.Instance(new WebAssembly.Module(bytes), {});
  for (const name of exportedRoutines()) {
    assert.equal(instance.exports[name].length, 7, `${name} takes seven addresses`);
  }
  for (const loop of arrayLoops) {
    assert.equal(instance.exports[loop.name].length, loop.arguments, loop.name);
  }
});

test("one 32-bit memory, not shared, with room for the heap base and no maximum", () => {
  assert.equal(file.memories.length, 1);
  const [memory] = file.memories;
  assert.equal(memory.shared, false);
  assert.equal(memory.memory64, false);
  assert.equal(memory.maximum, null, "a maximum would cap the arrays a host lays out");
  const instance = new WebAssembly.Instance(new WebAssembly.Module(bytes), {});
  const heapBase = instance.exports.__heap_base.value;
  assert.ok(heapBase <= memory.minimum * 65536, `heap base ${heapBase} past the initial memory`);
  assert.ok(memory.minimum <= 2, `${memory.minimum} pages asked for at start`);
});

test("carries no debug information", () => {
  const custom = file.sections.filter((s) => s.name.startsWith("custom .debug"));
  assert.deepEqual(custom, []);
});
