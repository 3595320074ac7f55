// The property page from the shipped zip (KT38IF_ZIP) in Debian's
// firefox-esr, headless: playwright-core drives only its own patched
// Firefox, so a harness page (page_firefox.html) beside the unpacked page
// types each case into the page in a frame and posts the table, message
// and downloaded CSV back to the loopback server, which compares them with
// kt38if-table's (KT38IF_TABLE_PROGRAM) for the same options.  A fresh
// profile keeps Firefox from reaching the network on its own.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";

import { serveFolder } from "./serve_folder.mjs";
import { tableProgram as tableProgramOf } from "./table_program.mjs";

const zip = process.env.KT38IF_ZIP;
const program = process.env.KT38IF_TABLE_PROGRAM;
const firefox = process.env.KT38IF_FIREFOX ?? "firefox-esr";
const python = process.env.KT38IF_PYTHON ?? "python3";
if (!zip || !program) throw new Error("KT38IF_ZIP and KT38IF_TABLE_PROGRAM are needed");

// Each case: the page's fields, and the command line that means the same.
const CASES = [
  [{}, []],
  [{ x: "1,0", from: "300", to: "2000", step: "50" }, ["--x", "1,0", "--from", "300", "--to", "2000", "--step", "50"]],
  [{ x: "-3, 7.5", from: "200.125", to: "200.375 ", step: "0.125" },
    ["--x", "-3,7.5", "--from", "200.125", "--to", "200.375", "--step", "0.125"]],
  [{ x: "0.79,0.21", from: "1", to: "20000", step: "1" }, ["--from", "1", "--to", "20000", "--step", "1"]],
  [{ from: "-5", to: "1000", step: "100" }, ["--from", "-5"]],
  [{ from: "200", step: "0" }, ["--step", "0"]],
];

const PREFERENCES = {
  "app.normandy.enabled": false,
  "app.update.auto": false,
  "browser.aboutwelcome.enabled": false,
  "browser.safebrowsing.downloads.remote.enabled": false,
  "browser.safebrowsing.malware.enabled": false,
  "browser.safebrowsing.phishing.enabled": false,
  "browser.shell.checkDefaultBrowser": false,
  "browser.startup.homepage_override.mstone": "ignore",
  "datareporting.policy.dataSubmissionEnabled": false,
  "extensions.update.enabled": false,
  "network.captive-portal-service.enabled": false,
  "network.connectivity-service.enabled": false,
  "toolkit.telemetry.reportingpolicy.firstRun": false,
};

const tableProgram = (args) => tableProgramOf(program, args);

test("the page's tables, CSV and messages in Firefox are the program's", { timeout: 240_000 }, async (t) => {
  const folder = mkdtempSync(join(tmpdir(), "kt38if-firefox-"));
  const profile = join(folder, "profile");
  execFileSync(python, ["-m", "zipfile", "-e", zip, folder]);
  const [name] = readFileSync(`${zip}.sha256`, "utf8").split("  ")[1].trim().split(".zip");
  const page = join(folder, name);
  copyFileSync(new URL("page_firefox.html", import.meta.url), join(page, "firefox.html"));
  writeFileSync(join(page, "firefox_cases.json"), JSON.stringify(CASES.map(([fields]) => fields)));
  execFileSync("mkdir", ["-p", profile]);
  writeFileSync(join(profile, "user.js"),
    Object.entries(PREFERENCES).map(([k, v]) => `user_pref(${JSON.stringify(k)}, ${JSON.stringify(v)});\n`).join(""));
  let settle;
  const reported = new Promise((resolve) => (settle = resolve));
  const server = await serveFolder(page, settle);
  const url = `http://127.0.0.1:${server.address().port}/firefox.html`;
  const browser = spawn(firefox, ["--headless", "--no-remote", "--profile", profile, url], {
    stdio: "ignore", detached: true, env: { ...process.env, HOME: folder, MOZ_CRASHREPORTER_DISABLE: "1" },
  });
  const exited = new Promise((resolve) => browser.on("exit", (code) => resolve({ exited: code })));
  try {
    const got = await Promise.race([reported, exited]);
    assert.ok(!("exited" in got), `Firefox exited (${got.exited}) before the page reported`);
    assert.equal(got.error, undefined, got.error);
    t.diagnostic(got.agent);
    assert.match(got.agent, /Firefox\//);
    assert.equal(got.results.length, CASES.length);
    CASES.forEach(([, args], i) => {
      const shown = got.results[i];
      const expected = tableProgram(args);
      if (expected.message) {
        assert.equal(shown.state, "refused", args.join(" "));
        assert.equal(shown.message, expected.message);
        return;
      }
      assert.equal(shown.state, "shown", `${args.join(" ")}: ${shown.message}`);
      const [first, ...rest] = shown.text.split("\n");
      assert.equal(first, "kt38if property table (library kt38if.wasm)");
      assert.equal(rest.join("\n"), expected.text.split("\n").slice(1).join("\n"), args.join(" "));
      assert.equal(shown.csv, expected.csv, args.join(" "));
      assert.match(shown.name, /^kt38if_x.*\.csv$/);
    });
  } finally {
    try {
      process.kill(-browser.pid, "SIGTERM");
    } catch {
      // already gone
    }
    await exited;
    server.close();
    rmSync(folder, { recursive: true, force: true, maxRetries: 20 });
  }
});
