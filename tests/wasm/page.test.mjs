// The property page from the shipped zip (KT38IF_ZIP), unpacked and served
// on loopback, in headless Chromium driven by playwright-core: its table and
// CSV against kt38if-table's (KT38IF_TABLE_PROGRAM) for the same options,
// bit for bit, the program's messages for bad input, the keyboard alone, and
// nothing fetched from anywhere else.  A screenshot is kept in
// KT38IF_ARTIFACTS.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { chromiumFlags, findChromium } from "./chromium.mjs";
import { serveFolder } from "./serve_folder.mjs";

const zip = process.env.KT38IF_ZIP;
const program = process.env.KT38IF_TABLE_PROGRAM;
const tools = process.env.KT38IF_BROWSER_TOOLS;
const artifacts = process.env.KT38IF_ARTIFACTS;
const python = process.env.KT38IF_PYTHON ?? "python3";
for (const [name, value] of Object.entries({ zip, program, tools, artifacts })) {
  if (!value) throw new Error(`the page test needs its ${name} setting`);
}
const { chromium } = createRequire(import.meta.url)(join(tools, "playwright-core"));

// What kt38if-table prints for these options: the text, the CSV, or the
// message less its program name and its pointer to --help.
function tableProgram(args) {
  const run = (extra) => spawnSync(program, [...args, ...extra], { encoding: "utf8", maxBuffer: 1 << 28 });
  const text = run([]);
  if (text.status !== 0) {
    return { message: text.stderr.trim().replace(/^kt38if-table: /, "").replace(/ \(see --help\)$/, "") };
  }
  return { text: text.stdout, csv: run(["--csv"]).stdout };
}

// The fields that give these options, the others at their defaults.
function fieldsFor(args) {
  const fields = { x: "0.79,0.21", from: "200", to: "1000", step: "100" };
  for (let i = 0; i < args.length; i += 2) fields[args[i].slice(2)] = args[i + 1];
  return fields;
}

const folder = mkdtempSync(join(tmpdir(), "kt38if-page-"));
let server;
let browser;
let origin;
const foreign = [];

before(async () => {
  execFileSync(python, ["-m", "zipfile", "-e", zip, folder]);
  const [page] = readFileSync(`${zip}.sha256`, "utf8").split("  ")[1].trim().split(".zip");
  server = await serveFolder(join(folder, page));
  origin = `http://127.0.0.1:${server.address().port}`;
  const root = process.getuid?.() === 0;
  browser = await chromium.launch({
    executablePath: findChromium(),
    // Playwright's own --no-sandbox only where Chromium needs it: as root.
    chromiumSandbox: !root,
    args: chromiumFlags("unused").filter((f) => !f.startsWith("--user-data-dir")),
  });
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(folder, { recursive: true, force: true });
});

async function openPage() {
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1000, height: 900 } });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("request", (request) => {
    const url = request.url();
    if (!url.startsWith(`${origin}/`) && !url.startsWith("blob:") && !url.startsWith("data:")) {
      foreign.push(url);
    }
  });
  await page.goto(`${origin}/`);
  await page.waitForSelector("body[data-ready=true]");
  return { page, context, errors };
}

async function shownTable(page) {
  return page.locator("#table").textContent();
}

async function downloadedCsv(page, how = () => page.click("#download")) {
  const [download] = await Promise.all([page.waitForEvent("download"), how()]);
  assert.equal(download.suggestedFilename(), "kt38if-table.csv");
  return readFileSync(await download.path(), "utf8");
}

// The text as the page shows it: its first line names the module.
function checkText(shown, expected) {
  const [first, ...rest] = shown.split("\n");
  assert.equal(first, "kt38if property table (library kt38if.wasm)");
  assert.equal(rest.join("\n"), expected.split("\n").slice(1).join("\n"));
}

function checkCsv(csv, expected) {
  assert.equal(csv, expected);
  // The same doubles, bit for bit, read back from both.
  const doubles = (text) => text.trim().split("\n").slice(1).flatMap((l) => l.split(",").map(Number));
  const a = doubles(csv);
  const b = doubles(expected);
  assert.equal(a.length, b.length);
  a.forEach((v, i) => assert.ok(Object.is(v, b[i]) || (Number.isNaN(v) && Number.isNaN(b[i]))));
}

async function fill(page, fields) {
  for (const [id, value] of Object.entries(fields)) await page.fill(`#${id}`, value);
  await page.click("#compute");
}

describe("the property page", () => {
  test("opens with the table program's defaults: air, 200 K to 1000 K by 100 K", async () => {
    const { page, context, errors } = await openPage();
    const expected = tableProgram([]);
    checkText(await shownTable(page), expected.text);
    checkCsv(await downloadedCsv(page), expected.csv);
    assert.equal(await page.locator("#chart svg").count(), 3);
    mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: join(artifacts, "page.png"), fullPage: true });
    assert.deepEqual(errors, []);
    await context.close();
  });

  const mixtures = [
    ["--x", "1,0", "--from", "300", "--to", "2000", "--step", "50"],
    ["--x", "-3,7.5", "--from", "200.125", "--to", "200.375", "--step", "0.125"],
    ["--x", "0.5,0.5", "--from", "0.125", "--to", "1250", "--step", "0.125"],
  ];
  for (const args of mixtures) {
    test(`table and CSV as kt38if-table ${args.join(" ")}`, async () => {
      const { page, context, errors } = await openPage();
      await fill(page, fieldsFor(args));
      const expected = tableProgram(args);
      checkText(await shownTable(page), expected.text);
      checkCsv(await downloadedCsv(page), expected.csv);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  const bad = [
    ["empty", ["--from", ""]],
    ["negative", ["--from", "-5"]],
    ["a last temperature below the first", ["--to", "150"]],
    ["too many rows", ["--step", "0.001"]],
    ["not a number", ["--x", "0.79,abc"]],
  ];
  for (const [what, args] of bad) {
    test(`bad input (${what}) shows the program's message and no table`, async () => {
      const { page, context } = await openPage();
      await fill(page, fieldsFor(args));
      const expected = tableProgram(args);
      assert.ok(expected.message, `kt38if-table accepts ${args.join(" ")}`);
      assert.equal(await page.locator("#message").textContent(), expected.message);
      assert.ok(await page.locator("#message").isVisible());
      assert.ok(await page.locator("#results").isHidden());
      assert.equal(await shownTable(page), "");
      assert.ok(await page.locator("#download").isDisabled());
      await context.close();
    });
  }

  test("works from the keyboard alone, every input labelled", async () => {
    const { page, context } = await openPage();
    const unlabelled = await page.evaluate(() =>
      [...document.querySelectorAll("input, button")]
        .filter((e) => e.tagName === "INPUT" && e.labels.length === 0).map((e) => e.id));
    assert.deepEqual(unlabelled, []);
    const args = ["--x", "0,1", "--from", "100", "--to", "600", "--step", "25"];
    const fields = fieldsFor(args);
    // Tab from the top of the page through the fields in order, typing each.
    await page.keyboard.press("Tab");
    for (const id of ["x", "from", "to", "step"]) {
      assert.equal(await page.evaluate(() => document.activeElement.id), id);
      await page.keyboard.press("Control+A");
      await page.keyboard.type(fields[id]);
      if (id !== "step") await page.keyboard.press("Tab");
    }
    await page.keyboard.press("Enter");
    const expected = tableProgram(args);
    checkText(await shownTable(page), expected.text);
    await page.keyboard.press("Tab");  // Compute
    await page.keyboard.press("Tab");  // Download CSV
    assert.equal(await page.evaluate(() => document.activeElement.id), "download");
    checkCsv(await downloadedCsv(page, () => page.keyboard.press("Enter")), expected.csv);
    await context.close();
  });

  test("fetched nothing from anywhere but its own folder", () => {
    assert.deepEqual(foreign, []);
  });
});
