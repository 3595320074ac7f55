// The property page from the shipped zip (KT38IF_ZIP), audited in Debian's
// headless Chromium: axe-core finds no violation, with the defaults' table,
// with a refusal on show, and at 390 px; and Lighthouse (desktop, through
// chrome-launcher) scores at least 95 for performance and 100 for
// accessibility and best practices.  Both are pinned in
// tests/wasm/browser and come from KT38IF_BROWSER_TOOLS; the page is served
// on loopback, and nothing reaches the network.  Lighthouse's report is kept
// in KT38IF_ARTIFACTS.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { after, before, test } from "node:test";

import { chromiumFlags, findChromium, freshProfile } from "./chromium.mjs";
import { serveFolder } from "./serve_folder.mjs";

const zip = process.env.KT38IF_ZIP;
const tools = process.env.KT38IF_BROWSER_TOOLS;
const artifacts = process.env.KT38IF_ARTIFACTS;
const python = process.env.KT38IF_PYTHON ?? "python3";
for (const [name, value] of Object.entries({ zip, tools, artifacts })) {
  if (!value) throw new Error(`the page audit needs its ${name} setting`);
}
const require = createRequire(import.meta.url);
const { chromium } = require(join(tools, "playwright-core"));
const axeSource = readFileSync(join(tools, "axe-core/axe.min.js"), "utf8");
const toolModule = (path) => import(pathToFileURL(join(tools, path)).href);

const folder = mkdtempSync(join(tmpdir(), "kt38if-audit-"));
let server;
let origin;

before(async () => {
  execFileSync(python, ["-m", "zipfile", "-e", zip, folder]);
  const [page] = readFileSync(`${zip}.sha256`, "utf8").split("  ")[1].trim().split(".zip");
  server = await serveFolder(join(folder, page));
  origin = `http://127.0.0.1:${server.address().port}`;
});

after(() => {
  server?.close();
  rmSync(folder, { recursive: true, force: true });
});

test("axe-core finds no violation: the table, a refusal, 390 px", async () => {
  const browser = await chromium.launch({
    executablePath: findChromium(),
    chromiumSandbox: process.getuid?.() !== 0,
    args: chromiumFlags("unused").filter((f) => !f.startsWith("--user-data-dir")),
  });
  try {
    for (const [what, width, fields] of [["the defaults", 1280, {}], ["a refusal", 1280, { from: "-5" }],
      ["390 px", 390, {}]]) {
      const context = await browser.newContext({ viewport: { width, height: 900 } });
      const page = await context.newPage();
      await page.goto(`${origin}/`);
      await page.waitForSelector("body[data-ready=true]");
      for (const [id, value] of Object.entries(fields)) {
        await page.fill(`#${id}`, value);
        await page.click("#compute");
      }
      await page.waitForSelector("body[data-state=shown], body[data-state=refused]");
      await page.addScriptTag({ content: axeSource });
      const violations = await page.evaluate(async () =>
        (await window.axe.run(document)).violations.map((v) =>
          `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(" ")).join(", ")})`));
      assert.deepEqual(violations, [], what);
      await context.close();
    }
  } finally {
    await browser.close();
  }
});

test("Lighthouse (desktop): performance 95 or more, accessibility and best practices 100", async (t) => {
  const { default: lighthouse } = await toolModule("lighthouse/core/index.js");
  const { default: desktop } = await toolModule("lighthouse/core/config/desktop-config.js");
  const chromeLauncher = await toolModule("chrome-launcher/dist/index.js");
  const { profile, remove } = freshProfile();
  // What Chromium said, should it not start.
  const chromeSaid = () => {
    try {
      return readFileSync(join(profile, "chrome-err.log"), "utf8").slice(-4000);
    } catch {
      return "(no chrome-err.log)";
    }
  };
  const chrome = await chromeLauncher.launch({
    chromePath: findChromium(),
    userDataDir: profile,
    // Its defaults less the --disable-setuid-sandbox it adds on Linux: as a
    // user without user namespaces (as in a chroot), Chromium's sandbox is
    // the setuid one.
    ignoreDefaultFlags: true,
    chromeFlags: [...chromeLauncher.Launcher.defaultFlags(),
      ...chromiumFlags(profile).filter((f) => !f.startsWith("--user-data-dir"))],
    // A first start can be slow (fontconfig builds its cache): up to 60 s.
    connectionPollInterval: 100,
    maxConnectionRetries: 600,
  }).catch((error) => {
    const said = chromeSaid();
    remove();
    throw new Error(`${error.message}\n${said}`);
  });
  try {
    const { lhr, report } = await lighthouse(`${origin}/`, {
      port: chrome.port, output: "html", logLevel: "error",
      onlyCategories: ["performance", "accessibility", "best-practices"],
    }, desktop);
    mkdirSync(artifacts, { recursive: true });
    writeFileSync(join(artifacts, "lighthouse.html"), report);
    const scores = Object.fromEntries(Object.entries(lhr.categories).map(([k, c]) => [k, Math.round(c.score * 100)]));
    const failing = Object.values(lhr.audits).filter((a) => a.score !== null && a.score < 1 &&
      a.scoreDisplayMode !== "informative" && a.scoreDisplayMode !== "manual").map((a) => `${a.id} ${a.score}`);
    t.diagnostic(`scores ${JSON.stringify(scores)}, cumulative layout shift ${
      lhr.audits["cumulative-layout-shift"].numericValue}, total blocking time ${
      lhr.audits["total-blocking-time"].numericValue} ms`);
    assert.equal(lhr.runtimeError, undefined);
    assert.ok(scores.performance >= 95, `${JSON.stringify(scores)}; below full marks: ${failing.join(", ")}`);
    assert.equal(scores.accessibility, 100, failing.join(", "));
    assert.equal(scores["best-practices"], 100, failing.join(", "));
  } finally {
    await chrome.kill();
    remove();
  }
});
