// The README's JavaScript examples and the values their comments say they
// print, read by the README checker itself (tests/readme/check_readme.py):
// { name: { text, printed } }.
import { execFileSync } from "node:child_process";
import { join } from "node:path";

import { sourceDir } from "./module_path.mjs";

export function readmeExamples() {
  const python = process.env.KT38IF_PYTHON ?? "python3";
  return JSON.parse(execFileSync(python, ["-c", `
import json, sys
sys.path.insert(0, sys.argv[1])
import check_readme
blocks = check_readme.blocks()
print(json.dumps({name: {"text": blocks[name][1], "printed": check_readme.printed_value(blocks[name][1])}
                  for name in check_readme.WASM}))
`, join(sourceDir, "tests/readme")], { encoding: "utf8" }));
}
