// Lays the page out in OUT: its own files, the npm package's LICENSE, the
// reference points of the README's Accuracy tables, which the
// chart draws (the README is where they are kept), and index.html with the
// version and every module in it (the package's loader read from
// PACKAGE_DIR, whatever files it imports), the module's bytes as a data: URL, so
// that it works opened as a file as well as served.  The zip holds
// index.html, style.css and the LICENSE; the other files are there for
// the page's tests in Node.
//   node build_page.mjs SOURCE_DIR PACKAGE_DIR OUT VERSION
import { copyFileSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { bundleModules } from "./bundle_modules.mjs";

const [sourceDir, packageDir, out, version] = process.argv.slice(2);
if (!version) throw new Error("usage: build_page.mjs SOURCE_DIR PACKAGE_DIR OUT VERSION");

// Each Accuracy table: its heading line, the property it holds and the
// factor from the README's unit to the table program's.
const TABLES = [
  { heading: "Heat capacity, J/(mol·K):", property: "cp", factor: 1e-3 },
  { heading: "Viscosity, µPa·s:", property: "mu", factor: 1e-6 },
  { heading: "Enthalpy from 273.15 K, kJ/mol", property: "h", factor: 1 },
];

function referencePoints(readme) {
  const accuracy = readme.slice(readme.indexOf("\n## Accuracy\n"));
  const points = [];
  for (const { heading, property, factor } of TABLES) {
    const at = accuracy.indexOf(heading);
    if (at < 0) throw new Error(`README.md: no Accuracy table "${heading}"`);
    const lines = accuracy.slice(at).split("\n");
    const header = lines.find((l) => l.startsWith("| species"));
    const source = header.split("|").map((c) => c.trim())[4];
    let count = 0;
    for (const line of lines.slice(lines.indexOf(header) + 2)) {
      if (!line.startsWith("|")) break;
      const [, species, t, , reference] = line.split("|").map((c) => c.trim());
      const value = Number(reference) * factor;
      if (!Number.isFinite(Number(t)) || !Number.isFinite(value)) {
        throw new Error(`README.md: cannot read the row ${line}`);
      }
      points.push({ property, species, t: Number(t), value, source });
      ++count;
    }
    if (count === 0) throw new Error(`README.md: the table "${heading}" has no rows`);
  }
  return points;
}

rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });
for (const name of ["style.css", "page.js", "page_rules.js", "chart.js", "table.js", "package.json"]) {
  copyFileSync(join(sourceDir, "web", name), join(out, name));
}
copyFileSync(join(packageDir, "LICENSE"), join(out, "LICENSE"));
const points = referencePoints(readFileSync(join(sourceDir, "README.md"), "utf8"));
writeFileSync(join(out, "reference_points.js"),
  "// Written by the build from the README's Accuracy tables, in the table's units.\n" +
  `export const REFERENCE = ${JSON.stringify(points, null, 1)};\n`);
const wasm = readFileSync(join(packageDir, "kt38if.wasm"));
writeFileSync(join(out, "module_source.js"),
  "// Written by the build: kt38if.wasm's bytes, for load().\n" +
  `export const MODULE_SOURCE = "data:application/wasm;base64,${wasm.toString("base64")}";\n`);
// The version in the page itself, so that nothing moves once it is shown.
const page = readFileSync(join(sourceDir, "web", "index.html"), "utf8").replaceAll("@VERSION@", version);
const script = '<script type="module" src="page.js"></script>';
if (!page.includes(script)) throw new Error(`web/index.html: no ${script}`);
writeFileSync(join(out, "index.html"),
  page.replace(script, () =>
    `<script type="module">\n${bundleModules(join(out, "page.js"), { "kt38if.js": packageDir })}</script>`));
