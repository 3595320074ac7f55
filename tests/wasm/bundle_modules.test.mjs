// The page's bundler (web/bundle_modules.mjs) on small modules of its own:
// every import and export form it knows gives the same bindings as the
// modules themselves, and any other form is refused.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";

const { bundleModules } = await import(new URL("../../web/bundle_modules.mjs", import.meta.url).href);
const folder = mkdtempSync(join(tmpdir(), "kt38if-bundle-"));
after(() => rmSync(folder, { recursive: true, force: true }));

function write(files) {
  for (const [name, text] of Object.entries(files)) writeFileSync(join(folder, name), text);
  return join(folder, "entry.js");
}

// The bundle's modules, as the module that runs it sees them.
async function run(entry) {
  const text = `${bundleModules(entry)}export default modules;\n`;
  return (await import(`data:text/javascript,${encodeURIComponent(text)}`)).default;
}

test("named imports and exports, renamed, re-exported, over several lines", async () => {
  const modules = await run(write({
    "entry.js": 'import {\n  twice,\n  HALF as half,\n} from "./b.js";\nimport { shared } from "./c.js";\n' +
      "export const result = twice(half) + shared;\nexport async function later() { return 1; }\n",
    "b.js": 'export { shared as again } from "./c.js";\nconst half = 0.5;\nfunction twice(x) { return 2 * x; }\n' +
      "export { twice, half as HALF };\nexport class Thing {}\n",
    "c.js": "export let shared = 40;\n",
  }));
  assert.equal(modules["entry.js"].result, 41);
  assert.equal(await modules["entry.js"].later(), 1);
  assert.equal(modules["b.js"].again, 40);
  assert.equal(typeof modules["b.js"].Thing, "function");
  assert.deepEqual(Object.keys(modules), ["c.js", "b.js", "entry.js"]);
});

test("a form it does not know is refused, not left out", () => {
  for (const line of ['export default 1;', 'import x from "./c.js";', 'export * from "./c.js";',
    'import "./c.js";']) {
    const entry = write({ "entry.js": `${line}\n`, "c.js": "export const x = 1;\n" });
    assert.throws(() => bundleModules(entry), /cannot bundle/, line);
  }
});

test("a </script in the text cannot end the inline script", () => {
  const entry = write({ "entry.js": 'export const tag = "</script>";\n' });
  assert.ok(!bundleModules(entry).includes("</script"));
});
