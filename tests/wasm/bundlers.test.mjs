// The README's JavaScript example built as a user builds it, with each
// bundler of tests/wasm/bundlers (KT38IF_BUNDLER_TOOLS, pinned by its
// lockfile) and its default configuration, from the tarball installed
// offline (KT38IF_TARBALL): each bundle, served on loopback, must print in
// headless Chromium what the README says, and must hold nothing of Node.
// The only settings are the ones the README's "Bundlers" paragraph names.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync,
         symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";

import { chromiumReport } from "./chromium.mjs";
import { readmeExamples } from "./readme_examples.mjs";

const tarball = process.env.KT38IF_TARBALL;
const tools = process.env.KT38IF_BUNDLER_TOOLS;
if (!tarball || !tools) throw new Error("KT38IF_TARBALL and KT38IF_BUNDLER_TOOLS are needed");
const { text: example, printed } = readmeExamples().javascript;

const folder = mkdtempSync(join(tmpdir(), "kt38if-bundlers-"));
after(() => rmSync(folder, { recursive: true, force: true }));

// A project with the package installed from the tarball and the bundlers
// beside it in node_modules, as `npm install` would lay them out.
function project(name) {
  const dir = join(folder, name);
  mkdirSync(dir, { recursive: true });
  execFileSync("npm", ["install", "--offline", "--no-audit", "--no-fund", "--cache",
                       join(folder, "npm-cache"), tarball], { cwd: dir, stdio: "pipe" });
  for (const entry of readdirSync(tools)) {
    const target = join(dir, "node_modules", entry);
    if (!existsSync(target)) symlinkSync(join(tools, entry), target);
  }
  return dir;
}

function run(dir, script, ...args) {
  return execFileSync(process.execPath, [join(dir, "node_modules", script), ...args],
                      { cwd: dir, encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
}

// The page that runs a bundle and posts what it printed, or its error.
function page(script) {
  return `<!doctype html>
<meta charset="utf-8">
<title>kt38if bundled</title>
<script>
  const lines = [];
  const log = console.log;
  const report = (body) => fetch("/result", { method: "POST", body: JSON.stringify(body) });
  console.log = (...values) => {
    lines.push(values.join(" "));
    log(...values);
    report({ lines });
  };
  addEventListener("error", (event) => report({ error: String(event.message) }));
  addEventListener("unhandledrejection", (event) => report({ error: String(event.reason) }));
</script>
${script}
`;
}

// What a bundle must hold: no import of Node, and its module beside it.
function checkBundle(dist) {
  const files = readdirSync(dist, { recursive: true }).map(String);
  const scripts = files.filter((f) => /\.m?js$/.test(f)).map((f) => readFileSync(join(dist, f), "utf8"));
  assert.ok(scripts.length > 0, `no script in ${files}`);
  for (const script of scripts) assert.doesNotMatch(script, /["']node:/);
  assert.ok(files.some((f) => f.endsWith(".wasm")), `no module among ${files}`);
}

const BUNDLERS = {
  // The example as Vite's entry page's module.
  vite(dir) {
    writeFileSync(join(dir, "example.mjs"), example);
    writeFileSync(join(dir, "index.html"), page('<script type="module" src="./example.mjs"></script>'));
    const output = run(dir, "vite/bin/vite.js", "build", "--target", "es2022");
    assert.doesNotMatch(output, /warn|externalized/i, output);
    return join(dir, "dist");
  },
  // webpack's defaults: src/index.js into dist/main.js.
  webpack(dir) {
    mkdirSync(join(dir, "src"));
    writeFileSync(join(dir, "src/index.js"), example);
    const output = run(dir, "webpack-cli/bin/cli.js", "--mode", "production");
    assert.doesNotMatch(output, /WARNING|ERROR/, output);
    writeFileSync(join(dir, "dist/index.html"), page('<script src="./main.js"></script>'));
    return join(dir, "dist");
  },
  esbuild(dir) {
    writeFileSync(join(dir, "example.mjs"), example);
    run(dir, "esbuild/bin/esbuild", "example.mjs", "--bundle", "--format=esm", "--outdir=dist");
    copyFileSync(join(dir, "node_modules/kt38if/kt38if.wasm"), join(dir, "dist/kt38if.wasm"));
    writeFileSync(join(dir, "dist/index.html"), page('<script type="module" src="./example.js"></script>'));
    return join(dir, "dist");
  },
  rollup(dir) {
    writeFileSync(join(dir, "example.mjs"), example);
    run(dir, "rollup/dist/bin/rollup", "example.mjs", "--dir", "dist", "--format", "es",
        "--plugin", "@rollup/plugin-node-resolve");
    copyFileSync(join(dir, "node_modules/kt38if/kt38if.wasm"), join(dir, "dist/kt38if.wasm"));
    writeFileSync(join(dir, "dist/index.html"), page('<script type="module" src="./example.js"></script>'));
    return join(dir, "dist");
  },
};

for (const [name, build] of Object.entries(BUNDLERS)) {
  test(`${name} bundles the README example, which prints its value in Chromium`, { timeout: 180_000 },
       async () => {
    const dist = build(project(name));
    checkBundle(dist);
    assert.equal((await chromiumReport(dist)).lines.at(-1), printed);
  });
}
