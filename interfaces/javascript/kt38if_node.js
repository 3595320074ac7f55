// kt38if for JavaScript, the entry for Node (package.json's "node"
// condition): kt38if.js's API, with files read from the file system.  A
// string that starts with a scheme of two letters or more is a URL; any
// other is a path, taken relative to the working directory (so "C:\..." and
// "C:/..." are Windows paths).
import { readFile } from "node:fs/promises";
import { resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

import { loadFrom } from "./kt38if_core.js";

export { initSync, ROUTINES, sha256Plain } from "./kt38if_core.js";

const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]+:/;

const host = {
  resolveString(text) {
    return SCHEME.test(text) ? new URL(text) : pathToFileURL(resolve(text));
  },
  async readFile(url) {
    const path = fileURLToPath(url);
    try {
      return { bytes: await readFile(path), where: path };
    } catch (error) {
      throw new Error(`kt38if: cannot read ${path}: ${error.message}`, { cause: error });
    }
  },
};

export function load(source) {
  return loadFrom(source === undefined ? new URL("./kt38if.wasm", import.meta.url) : source, host);
}
