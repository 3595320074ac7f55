// The same-bits digest and the package's checks (package_checks.mjs) in
// the shells of two more engines: SpiderMonkey (Debian's gjs, which runs ES
// modules with it) and JavaScriptCore (Debian's jsc).  Each shell gets a
// folder with the package's browser entry, the checks, a fixture of the
// routine table and the suite's conformance rows, and a harness that prints
// one JSON line per result; SpiderMonkey's shell has no promise API for
// WebAssembly, so there the package is loaded with initSync.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { accessSync, constants, copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, join } from "node:path";
import { after, describe, test } from "node:test";
import { fileURLToPath } from "node:url";

import { mixtureCases } from "./case_tables.mjs";
import { expectedSameBits, modulePath, routineTable } from "./module_path.mjs";

const packageDir = process.env.KT38IF_PACKAGE;
if (!packageDir) throw new Error("KT38IF_PACKAGE must name the laid-out npm package");
const here = fileURLToPath(new URL(".", import.meta.url));

// Each shell: its program, its arguments before the module, and how the
// harness reads a file and prints a line there.
const ENGINES = {
  JavaScriptCore: {
    program: "jsc",
    package: "libjavascriptcoregtk-4.0-bin",
    args: ["-m"],
    host: `export const readBytes = (path) => new Uint8Array(readFile(path, "binary"));
export const say = print;
`,
  },
  SpiderMonkey: {
    program: "gjs",
    package: "gjs",
    args: ["-m"],
    host: `import GLib from "gi://GLib";
export const readBytes = (path) => GLib.file_get_contents(path)[1];
export const say = print;
`,
  },
};

function onPath(program) {
  for (const dir of (process.env.PATH ?? "").split(delimiter)) {
    try {
      accessSync(join(dir, program), constants.X_OK);
      return join(dir, program);
    } catch {
      // not here
    }
  }
  return undefined;
}

// A double as a JavaScript literal, -0, NaN and the infinities included.
const literal = (value) => (Object.is(value, -0) ? "-0" : String(value));

function fixture() {
  const cases = mixtureCases().filter((c) => c.nspec === 2n).map((c) =>
    `{ routine: ${JSON.stringify(c.routine)}, temperatureK: ${literal(c.temperatureK)}, ` +
    `x1: ${literal(c.x1)}, x2: ${literal(c.x2)}, expected: ${literal(c.expected)} }`);
  const expected = expectedSameBits();
  return `export const ROUTINE_TABLE = ${JSON.stringify(routineTable())};
export const EXPECTED = { digest: ${expected.digest}n, results: ${expected.results} };
export const CASES = [
${cases.join(",\n")}
];
`;
}

const HARNESS = `import * as api from "./package/kt38if.js";
import { packageChecks } from "./package_checks.mjs";
import { sameBitsDigest } from "./same_bits.mjs";
import { CASES, EXPECTED, ROUTINE_TABLE } from "./fixture.mjs";
import { readBytes, say } from "./host.mjs";

const bytes = readBytes("./package/kt38if.wasm");
const instance = new WebAssembly.Instance(new WebAssembly.Module(bytes), {});
const { digest, results } = sameBitsDigest(instance.exports, ROUTINE_TABLE);
say(JSON.stringify({ digest: "0x" + digest.toString(16), results }));
let asyncCompile = true;
try {
  await WebAssembly.compile(bytes);
} catch (error) {
  asyncCompile = false;
  say(JSON.stringify({ note: "no promise API: " + error.message }));
}
const kt38if = asyncCompile ? await api.load(bytes) : api.initSync(bytes);
const checks = packageChecks({ api, kt38if, routines: ROUTINE_TABLE, expected: EXPECTED, cases: CASES,
                              bytes, asyncCompile });
for (const [name, run] of checks) {
  try {
    await run();
    say(JSON.stringify({ name, ok: true }));
  } catch (error) {
    say(JSON.stringify({ name, ok: false, error: String(error) + "\\n" + (error.stack ?? "") }));
  }
}
say(JSON.stringify({ done: checks.length }));
`;

const folder = mkdtempSync(join(tmpdir(), "kt38if-engines-"));
after(() => rmSync(folder, { recursive: true, force: true }));

for (const [engine, { program, package: debianPackage, args, host }] of Object.entries(ENGINES)) {
  describe(`in ${engine} (${program})`, () => {
    const path = onPath(program);
    const dir = join(folder, engine);
    let lines = [];
    test(`${program} runs the harness`, { timeout: 300_000 }, () => {
      assert.ok(path, `no ${program} on PATH (Debian: ${debianPackage})`);
      mkdirSync(join(dir, "package"), { recursive: true });
      for (const name of ["kt38if.js", "kt38if_core.js", "kt38if_module.js", "routines.js"]) {
        copyFileSync(join(packageDir, name), join(dir, "package", name));
      }
      copyFileSync(modulePath, join(dir, "package/kt38if.wasm"));
      for (const name of ["package_checks.mjs", "fake_module.mjs", "same_bits.mjs"]) {
        copyFileSync(join(here, name), join(dir, name));
      }
      writeFileSync(join(dir, "fixture.mjs"), fixture());
      writeFileSync(join(dir, "host.mjs"), host);
      writeFileSync(join(dir, "harness.mjs"), HARNESS);
      const result = spawnSync(path, [...args, "harness.mjs"], { cwd: dir, encoding: "utf8",
                                                                 maxBuffer: 1 << 26 });
      lines = result.stdout.split("\n").filter((line) => line.startsWith("{")).map((l) => JSON.parse(l));
      assert.equal(result.status, 0, result.stderr);
      assert.ok(lines.some((line) => "done" in line), `the harness did not finish:\n${result.stderr}`);
    });

    test("the same-bits digest", () => {
      const { digest, results } = lines.find((line) => "digest" in line) ?? {};
      const expected = expectedSameBits();
      assert.equal(results, expected.results);
      assert.equal(digest, `0x${expected.digest.toString(16)}`);
    });

    test("every package check passes", () => {
      const failed = lines.filter((line) => line.ok === false);
      assert.deepEqual(failed.map((line) => `${line.name}: ${line.error}`), []);
      const done = lines.find((line) => "done" in line);
      assert.ok(done && done.done === lines.filter((line) => "ok" in line).length && done.done > 20,
                `${done?.done} checks`);
    });
  });
}
