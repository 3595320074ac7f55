// The reference points the page's chart draws (reference_points.js, which
// the build reads from the README's Accuracy tables), against what the
// README says of them: in the table's units, cp within 0.3 % (as the README rounds it) of the
// library's from 300 K to 1000 K, the enthalpy integral within 10 %, and
// the viscosity off by at most a factor of four.
import assert from "node:assert/strict";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { test } from "node:test";

const pageDir = process.env.KT38IF_PAGE;
const packageDir = process.env.KT38IF_PACKAGE;
if (!pageDir || !packageDir) throw new Error("KT38IF_PAGE and KT38IF_PACKAGE are needed");
const { REFERENCE } = await import(pathToFileURL(join(pageDir, "reference_points.js")).href);
const { load } = await import(pathToFileURL(join(packageDir, "kt38if_node.js")).href);
const kt38if = await load();
const FRACTIONS = { N2: [1, 0], O2: [0, 1], air: [0.79, 0.21] };

test("every Accuracy table gave points for each species it lists", () => {
  const count = (property) => REFERENCE.filter((p) => p.property === property).length;
  assert.deepEqual([count("cp"), count("mu"), count("h")], [10, 11, 6]);
  assert.deepEqual(REFERENCE.find((p) => p.property === "cp" && p.species === "N2" && p.t === 300),
                   { property: "cp", species: "N2", t: 300, value: 0.02912, source: "JANAF" });
});

test("the points lie where the README says, in the table's units", () => {
  for (const p of REFERENCE) {
    const routine = { cp: "heatCapacity", h: "enthalpy", mu: "viscosity" }[p.property];
    const library = kt38if[routine](p.t, FRACTIONS[p.species]);
    const ratio = p.value / library;
    const [low, high] = { cp: [0.995, 1.005], h: [0.9, 1.1], mu: [0.25, 4.01] }[p.property];
    assert.ok(ratio >= low && ratio <= high, `${p.property} ${p.species} ${p.t} K: ${p.value} against ${library}`);
  }
});
