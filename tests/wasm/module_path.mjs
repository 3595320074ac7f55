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

export const routineTablePath = `${sourceDir}/src/routines.json`;

// The rows of the routine table, src/routines.json, in its order.
export function routineTable() {
  return JSON.parse(readFileSync(routineTablePath, "utf8")).routines;
}

// What the same-bits checks expect, from the routine table: the digest (a
// BigInt) and the count of results.
export function expectedSameBits() {
  const { digest, results } = JSON.parse(readFileSync(routineTablePath, "utf8")).same_bits;
  return { digest: BigInt(digest), results };
}

// The routine names of the routine table, in its order.
export function exportedRoutines() {
  return routineTable().map((routine) => routine.name);
}

// The names of the table's routines of one kind of arguments.
export function routinesOfKind(kind) {
  return routineTable().filter((routine) => routine.kind === kind).map((routine) => routine.name);
}

// The package's method for a row of the table: its Python method in
// camelCase.
export function packageMethod(routine) {
  return routine.method.replace(/_([a-z])/g, (_, letter) => letter.toUpperCase());
}
