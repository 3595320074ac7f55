// What the file kt38if.wasm holds, read from its bytes: no imports, no start
// function, every routine with memory and the heap base as its only
// exports, and one memory that the host may grow.
import assert from "node:assert/strict";
import { test } from "node:test";

import { exportedRoutines, moduleBytes } from "./module_path.mjs";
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

test("exports the routines, its memory and the heap base alone", () => {
  const expected = [
    ...exportedRoutines().map((name) => ({ name, kind: "function" })),
    { name: "memory", kind: "memory" },
    { name: "__heap_base", kind: "global" },
  ];
  const byName = (a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);
  assert.deepEqual([...file.exports].sort(byName), expected.sort(byName));
  const instance = new WebAssembly.Instance(new WebAssembly.Module(bytes), {});
  for (const name of exportedRoutines()) {
    assert.equal(instance.exports[name].length, 7, `${name} takes seven addresses`);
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
