// kt38if for JavaScript, the entry for browsers, workers, bundlers and any
// other engine: the library's routines in the WebAssembly module
// kt38if.wasm beside this file, with the bits of the native library.
//
//   import { load } from "kt38if";
//   const { viscosity } = await load();
//   viscosity(300, [0.79, 0.21]); // air at 300 K, Pa*s
//
// Units: temperature K, molecular weight g/mol, enthalpy kJ/mol (from
// 273.15 K), heat capacity kJ/(mol*K), viscosity Pa*s.  It imports nothing
// of Node; Node takes kt38if_node.js, which reads files and paths too.
import { loadFrom } from "./kt38if_core.js";

export { initSync, ROUTINES, sha256Plain } from "./kt38if_core.js";

// A string is a URL, relative to the document (or the worker's script), as
// fetch takes it.
const host = {
  resolveString(text) {
    const base = globalThis.document?.baseURI ?? globalThis.location?.href;
    try {
      return new URL(text, base);
    } catch (error) {
      throw new TypeError(`kt38if: load() cannot take ${JSON.stringify(text)} as a URL: ${error.message}`,
                          { cause: error });
    }
  },
  readFile: undefined,
};

// Loads the package's module (in this form, which bundlers find and emit
// with the bundle), or the one the source names or holds, and resolves to
// its routines.
export function load(source) {
  return loadFrom(source === undefined ? new URL("./kt38if.wasm", import.meta.url) : source, host);
}
