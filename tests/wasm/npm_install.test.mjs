// The npm tarball (KT38IF_TARBALL) as a user gets it: its file list, then
// installed with no network into an empty folder, where the README's
// JavaScript example runs as printed in Node and in a Chromium page.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";

import { chromiumFlags, freshProfile, startChromium } from "./chromium.mjs";
import { moduleBytes, sourceDir } from "./module_path.mjs";
import { serveFolder } from "./serve_folder.mjs";

const tarball = process.env.KT38IF_TARBALL;
const python = process.env.KT38IF_PYTHON ?? "python3";
if (!tarball) throw new Error("KT38IF_TARBALL must name the npm tarball");

// The README's example and the value its comment says it prints, read by
// the README checker itself.
const [example, printed] = JSON.parse(execFileSync(python, ["-c", `
import json, sys
sys.path.insert(0, sys.argv[1])
import check_readme
text = check_readme.blocks()["javascript"][1]
print(json.dumps([text, check_readme.printed_value(text)]))
`, join(sourceDir, "tests/readme")], { encoding: "utf8" }));

const folder = mkdtempSync(join(tmpdir(), "kt38if-npm-"));
after(() => rmSync(folder, { recursive: true, force: true }));

test("the tarball holds the package and nothing of the tests or the build", () => {
  const files = execFileSync("tar", ["-tzf", tarball], { encoding: "utf8" }).trim().split("\n");
  assert.deepEqual(files.sort(), [
    "package/LICENSE", "package/README.md", "package/kt38if.d.ts", "package/kt38if.js",
    "package/kt38if.wasm", "package/kt38if_module.js", "package/package.json",
    "package/routines.d.ts", "package/routines.js",
  ]);
  const sha = readFileSync(`${tarball}.sha256`, "utf8");
  const name = tarball.split("/").pop();
  assert.match(sha, new RegExp(`^[0-9a-f]{64}  ${name.replace(/\./g, "\\.")}\n$`));
  execFileSync("sha256sum", ["-c", `${name}.sha256`], { cwd: join(tarball, "..") });
});

test("installs offline into an empty folder and runs the README example in Node", () => {
  const project = join(folder, "project");
  execFileSync("mkdir", [project]);
  execFileSync("npm", ["install", "--offline", "--no-audit", "--no-fund", "--cache",
                       join(folder, "npm-cache"), tarball], { cwd: project, stdio: "pipe" });
  const installed = readFileSync(join(project, "node_modules/kt38if/kt38if.wasm"));
  assert.ok(installed.equals(moduleBytes()), "the installed module is the one tested");
  writeFileSync(join(project, "example.mjs"), example);
  const output = execFileSync("node", ["example.mjs"], { cwd: project, encoding: "utf8" });
  assert.equal(output.trimEnd().split("\n").pop(), printed);
});

// The declarations as a TypeScript program sees them, strict, from the
// installed package: what the API returns, and a refusal of a string.
test("the installed declarations type a program strictly", () => {
  const tools = process.env.KT38IF_BROWSER_TOOLS;
  assert.ok(tools, "KT38IF_BROWSER_TOOLS must hold typescript");
  const project = join(folder, "project");
  writeFileSync(join(project, "check.mts"), `import { load, type Kt38if } from "kt38if";
const kt38if: Kt38if = await load();
const cp: number = kt38if.heatCapacity(300, [0.79, 0.21]);
const mu: number | Float64Array = kt38if.viscosity(Float64Array.of(300, 400), [0.79, 0.21]);
const weights: Float64Array = kt38if.molecularWeights();
const memory: WebAssembly.Memory = kt38if.raw.memory;
kt38if.raw.KT38IF_PUGVISC(0, 0, 0, 0, 0, 0, 0);
// @ts-expect-error a string is no temperature
kt38if.enthalpy("300", [0.79, 0.21]);
// @ts-expect-error the raw routines take seven addresses
kt38if.raw.KT38IF_PUGVISC(0, 0);
export { cp, mu, weights, memory };
`);
  const tsc = join(tools, "typescript/bin/tsc");
  const result = spawnSync("node", [tsc, "--strict", "--noEmit", "--module", "nodenext",
    "--moduleResolution", "nodenext", "--target", "es2022", "--lib", "es2022,dom",
    "check.mts"], { cwd: project, encoding: "utf8" });
  assert.equal(result.status, 0, result.stdout + result.stderr);
});

test("the same example in a Chromium page, from the installed package", { timeout: 120_000 }, async () => {
  const project = join(folder, "project");
  writeFileSync(join(project, "index.html"), `<!doctype html>
<meta charset="utf-8">
<title>kt38if example</title>
<script type="importmap">{ "imports": { "kt38if": "./node_modules/kt38if/kt38if.js" } }</script>
<script type="module">
  const lines = [];
  const log = console.log;
  console.log = (...values) => { lines.push(values.join(" ")); log(...values); };
  const report = (body) => fetch("./result", { method: "POST", body: JSON.stringify(body) });
  import("./example.mjs").then(() => report({ lines }), (error) => report({ error: String(error) }));
</script>
`);
  let settle;
  const result = new Promise((resolve) => (settle = resolve));
  const server = await serveFolder(project, settle);
  const { profile, remove } = freshProfile();
  const { exited, stop } = startChromium([...chromiumFlags(profile),
                                          `http://127.0.0.1:${server.address().port}/`]);
  try {
    const got = await Promise.race([result, exited]);
    assert.ok(!("exited" in got), `Chromium exited (${got.exited}) before the page reported`);
    assert.equal(got.error, undefined, got.error);
    assert.equal(got.lines.at(-1), printed);
  } finally {
    await stop();
    server.close();
    remove();
  }
});
