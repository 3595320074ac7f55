// The module under test: KT38IF_WASM names it (the build passes its own);
// its exports list, the library's.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

export const modulePath = process.env.KT38IF_WASM;
if (!modulePath) throw new Error("KT38IF_WASM must name the kt38if.wasm under test");
export const sourceDir = fileURLToPath(new URL("../..", import.meta.url));

export function moduleBytes() {
  return readFileSync(modulePath);
}

// The routine names of src/kt38if.exports, in its order.
export function exportedRoutines() {
  return readFileSync(`${sourceDir}/src/kt38if.exports`, "utf8")
    .split("\n").filter((line) => /^[A-Z]/.test(line)).map((line) => line.trim());
}
