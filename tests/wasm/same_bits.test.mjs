// The native suite's digest from the module's bytes in Node.
import assert from "node:assert/strict";
import { test } from "node:test";

import { expectedSameBits, moduleBytes, routineTable } from "./module_path.mjs";
import { sameBitsDigest } from "./same_bits.mjs";

test("one digest on every platform, this engine included", () => {
  const instance = new WebAssembly.Instance(new WebAssembly.Module(moduleBytes()), {});
  const { digest, results } = sameBitsDigest(instance.exports, routineTable());
  const expected = expectedSameBits();
  assert.equal(results, expected.results);
  assert.equal(`0x${digest.toString(16)}`, `0x${expected.digest.toString(16)}`);
});
