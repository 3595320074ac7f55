// The npm tarball (KT38IF_TARBALL) as a user gets it: its files and
// metadata, then installed with no network into an empty folder, where the
// README's JavaScript examples run as printed (as an .mjs file, as a .js
// file of a "type": "module" project, and from CommonJS), its exports
// resolve as package.json says, its declarations type the README example
// and refuse wrong calls under tsc --strict with every module resolution,
// and the example runs in a Chromium page.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { after, before, describe, test } from "node:test";

import { chromiumReport } from "./chromium.mjs";
import { moduleBytes, sourceDir } from "./module_path.mjs";
import { readmeExamples } from "./readme_examples.mjs";

const tarball = process.env.KT38IF_TARBALL;
if (!tarball) throw new Error("KT38IF_TARBALL must name the npm tarball");
const tools = process.env.KT38IF_BROWSER_TOOLS;
const examples = readmeExamples();

const folder = mkdtempSync(join(tmpdir(), "kt38if-npm-"));
after(() => rmSync(folder, { recursive: true, force: true }));
const project = join(folder, "project");

function installInto(dir) {
  mkdirSync(dir, { recursive: true });
  execFileSync("npm", ["install", "--offline", "--no-audit", "--no-fund", "--cache",
                       join(folder, "npm-cache"), tarball], { cwd: dir, stdio: "pipe" });
}

// The last line a program prints.
function lastLine(dir, file, ...options) {
  const output = execFileSync(process.execPath, [...options, file], { cwd: dir, encoding: "utf8" });
  return output.trimEnd().split("\n").pop();
}

test("the tarball holds the package and nothing of the tests or the build", () => {
  const files = execFileSync("tar", ["-tzf", tarball], { encoding: "utf8" }).trim().split("\n");
  assert.deepEqual(files.sort(), [
    "package/LICENSE", "package/README.md", "package/kt38if.d.ts", "package/kt38if.js",
    "package/kt38if.wasm", "package/kt38if_core.js", "package/kt38if_module.js",
    "package/kt38if_node.js", "package/package.json", "package/routines.d.ts", "package/routines.js",
  ]);
  const sha = readFileSync(`${tarball}.sha256`, "utf8");
  const name = tarball.split("/").pop();
  assert.match(sha, new RegExp(`^[0-9a-f]{64}  ${name.replace(/\./g, "\\.")}\n$`));
  execFileSync("sha256sum", ["-c", `${name}.sha256`], { cwd: join(tarball, "..") });
});

describe("installed offline into an empty folder", () => {
  before(() => installInto(project));

  test("it is the module tested, with its metadata", () => {
    const installed = join(project, "node_modules/kt38if");
    assert.ok(readFileSync(join(installed, "kt38if.wasm")).equals(moduleBytes()));
    const meta = JSON.parse(readFileSync(join(installed, "package.json"), "utf8"));
    assert.match(meta.repository.url, /^git\+https:\/\/.+\.git$/);
    assert.match(meta.homepage, /^https:\/\//);
    assert.match(meta.bugs.url, /^https:\/\//);
    assert.equal(meta.type, "module");
    // The README stands alone: none of the project's own paths.
    const readme = readFileSync(join(installed, "README.md"), "utf8");
    assert.doesNotMatch(readme, /build\/|include\/|tests\/|\]\((?!https:)/);
    assert.match(readme, /npm install/);
  });

  test("the README example runs as printed, as .mjs and in a \"type\": \"module\" project", () => {
    const { text, printed } = examples.javascript;
    writeFileSync(join(project, "example.mjs"), text);
    assert.equal(lastLine(project, "example.mjs"), printed);
    const typed = join(folder, "typed");
    installInto(typed);
    const meta = JSON.parse(readFileSync(join(typed, "package.json"), "utf8"));
    writeFileSync(join(typed, "package.json"), JSON.stringify({ ...meta, type: "module" }));
    writeFileSync(join(typed, "example.js"), text);
    assert.equal(lastLine(typed, "example.js"), printed);
  });

  test("the CommonJS example runs as printed", () => {
    const { text, printed } = examples["javascript-cjs"];
    writeFileSync(join(project, "example.cjs"), text);
    assert.equal(lastLine(project, "example.cjs"), printed);
  });

  test("its exports: an entry for Node and one for the rest, package.json, the module", () => {
    const require = createRequire(join(project, "index.js"));
    assert.equal(require("kt38if/package.json").name, "kt38if");
    assert.equal(require.resolve("kt38if/kt38if.wasm"), join(project, "node_modules/kt38if/kt38if.wasm"));
    assert.equal(require.resolve("kt38if"), join(project, "node_modules/kt38if/kt38if_node.js"));
    // What a browser bundler asks for, without "node".
    const { exports } = JSON.parse(readFileSync(join(project, "node_modules/kt38if/package.json"), "utf8"));
    assert.deepEqual(Object.keys(exports["."]), ["types", "node", "default"]);
    assert.equal(exports["."].default, "./kt38if.js");
    const browserEntry = readFileSync(join(project, "node_modules/kt38if/kt38if.js"), "utf8") +
      readFileSync(join(project, "node_modules/kt38if/kt38if_core.js"), "utf8");
    assert.doesNotMatch(browserEntry, /from "node:|import\("node:/);
    assert.match(browserEntry, /new URL\("\.\/kt38if\.wasm", import\.meta\.url\)/);
    assert.throws(() => require.resolve("kt38if/kt38if_core.js"), { code: "ERR_PACKAGE_PATH_NOT_EXPORTED" });
  });

  test("both entries export what the declarations declare, and no more", async () => {
    assert.ok(tools, "KT38IF_BROWSER_TOOLS must hold typescript");
    const ts = createRequire(import.meta.url)(join(tools, "typescript"));
    const declarations = join(project, "node_modules/kt38if/kt38if.d.ts");
    const program = ts.createProgram([declarations], { strict: true, noEmit: true,
      lib: ["lib.es2022.d.ts", "lib.dom.d.ts"] });
    const checker = program.getTypeChecker();
    const symbol = checker.getSymbolAtLocation(program.getSourceFile(declarations));
    const declared = checker.getExportsOfModule(symbol)
      .map((s) => [s.name, s.flags & ts.SymbolFlags.Alias ? checker.getAliasedSymbol(s) : s])
      .filter(([, s]) => s.flags & ts.SymbolFlags.Value)
      .map(([name]) => ({ name }))
      .map((s) => s.name).sort();
    for (const file of ["kt38if_node.js", "kt38if.js"]) {
      const module = await import(pathToFileURL(join(project, "node_modules/kt38if", file)).href);
      assert.deepEqual(Object.keys(module).sort(), declared, file);
    }
  });

  // The README example as printed, and the calls of types_check.mts, each
  // with the module resolution a project may choose.
  for (const [module, resolution] of [["node16", "node16"], ["nodenext", "nodenext"], ["esnext", "bundler"]]) {
    test(`tsc --strict with ${resolution} resolution types the README example and refuses wrong calls`, () => {
      assert.ok(tools, "KT38IF_BROWSER_TOOLS must hold typescript");
      copyFileSync(join(sourceDir, "tests/wasm/types_check.mts"), join(project, "types_check.mts"));
      writeFileSync(join(project, "example.mjs"), examples.javascript.text);
      const result = spawnSync(process.execPath, [join(tools, "typescript/bin/tsc"), "--strict",
        "--noEmit", "--module", module, "--moduleResolution", resolution, "--target", "es2022",
        "--lib", "es2022,dom", "--allowJs", "--checkJs", "types_check.mts",
        "example.mjs"], { cwd: project, encoding: "utf8" });
      assert.equal(result.status, 0, result.stdout + result.stderr);
    });
  }

  test("the README example in a Chromium page, and initSync in its worker", { timeout: 120_000 }, async () => {
    writeFileSync(join(project, "example.mjs"), examples.javascript.text);
    // A module worker (import maps reach no worker) that compiles the
    // module's bytes at once: the value the example prints, at 300 K.
    writeFileSync(join(project, "worker.mjs"), `import { initSync } from "./node_modules/kt38if/kt38if.js";
const response = await fetch(new URL("./node_modules/kt38if/kt38if.wasm", import.meta.url));
const { viscosity } = initSync(await response.arrayBuffer());
postMessage(String(viscosity(300, [0.79, 0.21])));
`);
    writeFileSync(join(project, "index.html"), `<!doctype html>
<meta charset="utf-8">
<title>kt38if example</title>
<script type="importmap">{ "imports": { "kt38if": "./node_modules/kt38if/kt38if.js" } }</script>
<script type="module">
  const lines = [];
  const log = console.log;
  console.log = (...values) => { lines.push(values.join(" ")); log(...values); };
  const report = (body) => fetch("./result", { method: "POST", body: JSON.stringify(body) });
  const worker = new Promise((resolve, reject) => {
    const w = new Worker("./worker.mjs", { type: "module" });
    w.onmessage = (event) => resolve(event.data);
    w.onerror = (event) => reject(new Error(event.message));
  });
  import("./example.mjs").then(() => worker).then((value) => report({ lines, worker: value }),
                                                  (error) => report({ error: String(error) }));
</script>
`);
    const got = await chromiumReport(project);
    assert.equal(got.lines.at(-1), examples.javascript.printed);
    assert.equal(got.worker, examples.javascript.printed);
  });
});
