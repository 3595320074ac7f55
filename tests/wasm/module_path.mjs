// The module under test: KT38IF_WASM names it (the build passes its own);
// the routines it must export, the routine table's.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

export const modulePath = process.env.KT38IF_WASM;
if (!modulePath) throw new Error("KT38IF_WASM must name the kt38if.wasm under test");
export const sourceDir = fileURLToPath(new URL("../..", import.meta.url));

export function moduleBytes() {
  return readFileSync(modulePath);
}

// The routine names of the routine table, src/routines.json, in its order.
export function exportedRoutines() {
  const table = JSON.parse(readFileSync(`${sourceDir}/src/routines.json`, "utf8"));
  return table.routines.map((routine) => routine.name);
}
