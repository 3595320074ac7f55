// The property page from the shipped zip (KT38IF_ZIP), unpacked and served
// on loopback, in headless Chromium driven by playwright-core: its table and
// CSV against kt38if-table's (KT38IF_TABLE_PROGRAM) for the same options,
// bit for bit, the program's messages for bad input, the keyboard alone, and
// nothing fetched from anywhere else.  A screenshot is kept in
// KT38IF_ARTIFACTS.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { after, before, describe, test } from "node:test";

import { chromiumFlags, findChromium } from "./chromium.mjs";
import { serveFolder } from "./serve_folder.mjs";
import { tableProgram as tableProgramOf } from "./table_program.mjs";
import { limitMs } from "./patience.mjs";

// No main-thread task or frame over 200 ms on a quiet machine; beside other
// work, as long as the machine's slowdown makes that (tests/wasm/patience.mjs).
const taskLimitMs = () => Math.round(limitMs(200));

const zip = process.env.KT38IF_ZIP;
const program = process.env.KT38IF_TABLE_PROGRAM;
const tools = process.env.KT38IF_BROWSER_TOOLS;
const artifacts = process.env.KT38IF_ARTIFACTS;
const python = process.env.KT38IF_PYTHON ?? "python3";
for (const [name, value] of Object.entries({ zip, program, tools, artifacts })) {
  if (!value) throw new Error(`the page test needs its ${name} setting`);
}
const { chromium } = createRequire(import.meta.url)(join(tools, "playwright-core"));

const tableProgram = (args) => tableProgramOf(program, args);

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
let served;
const foreign = [];

before(async () => {
  execFileSync(python, ["-m", "zipfile", "-e", zip, folder]);
  const [page] = readFileSync(`${zip}.sha256`, "utf8").split("  ")[1].trim().split(".zip");
  served = join(folder, page);
  server = await serveFolder(served);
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

// Layout shifts, long tasks and long frames (a task with the rendering it
// caused: a huge table's layout counts), from the first moment of the page
// on, and whether progress was shown.
function watchPerformance() {
  window.kt38ifSeen = { shift: 0, longest: 0, longestFrame: 0, progress: false };
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      window.kt38ifSeen.longestFrame = Math.max(window.kt38ifSeen.longestFrame, e.duration);
    }
  }).observe({ type: "long-animation-frame", buffered: true });
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) if (!e.hadRecentInput) window.kt38ifSeen.shift += e.value;
  }).observe({ type: "layout-shift", buffered: true });
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.kt38ifSeen.longest = Math.max(window.kt38ifSeen.longest, e.duration);
  }).observe({ type: "longtask", buffered: true });
  document.addEventListener("DOMContentLoaded", () => {
    const progress = document.getElementById("progress");
    new MutationObserver(() => {
      if (!progress.hidden) window.kt38ifSeen.progress = true;
    }).observe(progress, { attributes: true });
  });
}

async function openPage({ width = 1000, height = 900, path = "/", ready = true, slowModule = false } = {}) {
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width, height } });
  const page = await context.newPage();
  await page.addInitScript(watchPerformance);
  // The module as a slow network brings it: the page is painted before it
  // is ready, so that whatever then moves counts as a shift.
  if (slowModule) {
    await page.route("**/kt38if.wasm", (route) => setTimeout(() => route.continue(), 500));
  }
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("request", (request) => {
    const url = request.url();
    if (!url.startsWith(`${origin}/`) && !url.startsWith("blob:") && !url.startsWith("data:")) {
      foreign.push(url);
    }
  });
  await page.goto(`${origin}${path}`);
  if (ready) await page.waitForSelector("body[data-ready=true]");
  return { page, context, errors };
}

// Until the page shows a table or a refusal for what the fields hold.
async function settled(page) {
  await page.waitForSelector("body[data-state=shown], body[data-state=refused]");
  return page.evaluate(() => document.body.dataset.state);
}

async function shownTable(page) {
  return page.locator("#table").textContent();
}

// The CSV and the name it is offered under, which records the mixture and
// the range: kt38if_x0.79_0.21_T200to1000_step100.csv for the defaults.
async function downloadedCsv(page, how = () => page.click("#download"), name = null) {
  const [download] = await Promise.all([page.waitForEvent("download"), how()]);
  if (name !== null) assert.equal(download.suggestedFilename(), name);
  return readFileSync(await download.path(), "utf8");
}

function fileName(args) {
  const f = fieldsFor(args);
  const [x1, x2] = f.x.split(",").map((v) => Number(v.trim()));
  return `kt38if_x${x1}_${x2}_T${Number(f.from)}to${Number(f.to)}_step${Number(f.step)}.csv`;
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
  return settled(page);
}

async function seen(page) {
  return page.evaluate(() => window.kt38ifSeen);
}

describe("the property page", () => {
  test("nothing moves as the module comes in and the table appears, at 1280 and 390 px", async (t) => {
    // Tall windows, so that what stands below the results is in view.
    for (const [width, height] of [[1280, 1600], [390, 2400]]) {
      const { page, context, errors } = await openPage({ width, height, slowModule: true });
      const { shift } = await seen(page);
      t.diagnostic(`layout shift ${shift} at ${width} by ${height} px`);
      // Well below 0.1: the page keeps the room of everything it shows.
      assert.ok(shift < 0.001, `layout shift ${shift} at ${width} px`);
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  test("opens with the table program's defaults: air, 200 K to 1000 K by 100 K", async () => {
    const { page, context, errors } = await openPage({ width: 1280 });
    const expected = tableProgram([]);
    checkText(await shownTable(page), expected.text);
    checkCsv(await downloadedCsv(page, undefined, fileName([])), expected.csv);
    assert.equal(await page.locator("#chart > svg").count(), 3);
    assert.match(await page.locator("#status").textContent(), /^9 rows: x1 = 0\.79, x2 = 0\.21, 200 K to 1000 K\.$/);
    assert.equal(await page.locator("#note").textContent(), "");
    mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: join(artifacts, "page-1280.png"), fullPage: true });
    const { longest } = await seen(page);
    assert.ok(longest < taskLimitMs(), `a task of ${longest} ms (limit ${taskLimitMs()} ms)`);
    assert.deepEqual(errors, []);
    await context.close();
  });

  const mixtures = [
    ["--x", "1,0", "--from", "300", "--to", "2000", "--step", "50"],
    ["--x", "-3,7.5", "--from", "200.125", "--to", "200.375", "--step", "0.125"],
    ["--x", "0.5,0.5", "--from", "0.125", "--to", "1250", "--step", "0.125"],
    ["--x", "0.79,0.21", "--from", "1e+3", "--to", "2E+3", "--step", "1e+2"],
  ];
  for (const args of mixtures) {
    test(`table and CSV as kt38if-table ${args.join(" ")}`, async () => {
      const { page, context, errors } = await openPage();
      assert.equal(await fill(page, fieldsFor(args)), "shown");
      const expected = tableProgram(args);
      checkText(await shownTable(page), expected.text);
      checkCsv(await downloadedCsv(page, undefined, fileName(args)), expected.csv);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test("white space around the fields and the comma is no part of them", async () => {
    const { page, context } = await openPage();
    await fill(page, { x: " 0.5 , 0.5 ", from: "300 ", to: "\t900", step: " 50 " });
    const args = ["--x", "0.5,0.5", "--from", "300", "--to", "900", "--step", "50"];
    const expected = tableProgram(args);
    checkText(await shownTable(page), expected.text);
    checkCsv(await downloadedCsv(page, undefined, fileName(args)), expected.csv);
    await context.close();
  });

  test("fractions that do not sum to 1 are used as given, with a note", async () => {
    const { page, context } = await openPage();
    for (const [x, sum] of [["79,21", "100"], ["0,0", "0"], ["0.5,0.25", "0.75"]]) {
      assert.equal(await fill(page, { x }), "shown");
      checkText(await shownTable(page), tableProgram(["--x", x]).text);
      assert.equal(await page.locator("#note").textContent(),
        `The mole fractions sum to ${sum}, not 1: they are used as given, as kt38if-table uses them.`);
      assert.ok(await page.locator("#note").isVisible());
    }
    await fill(page, { x: "0.3,0.7" });
    assert.equal(await page.locator("#note").textContent(), "");
    await context.close();
  });

  test("an edit marks the table stale and refuses the download until it is computed", async () => {
    const { page, context } = await openPage();
    const before = await page.evaluate(() => {
      const x = document.getElementById("x");
      x.value = "0.5,0.5";
      x.dispatchEvent(new Event("input", { bubbles: true }));
      return { download: document.getElementById("download").disabled, state: document.body.dataset.state,
               stale: document.getElementById("results").classList.contains("stale") };
    });
    assert.deepEqual(before, { download: true, state: "stale", stale: true });
    // No Enter, no Compute: the page computes by itself, and the file is
    // the one for what the field holds.
    const args = ["--x", "0.5,0.5"];
    const csv = await downloadedCsv(page, () => page.click("#download"), fileName(args));
    checkCsv(csv, tableProgram(args).csv);
    checkText(await shownTable(page), tableProgram(args).text);
    await context.close();
  });

  test("a large table still being formatted gives way to an edit", async () => {
    const { page, context } = await openPage();
    await page.fill("#to", "100000");
    await page.fill("#step", "1");
    await page.click("#compute");
    await page.waitForSelector("#progress:not([hidden])");
    await page.fill("#to", "1000");
    await page.fill("#step", "100");
    await page.fill("#x", "1,0");
    assert.equal(await settled(page), "shown");
    // Long enough for the overtaken one to have finished, had it gone on.
    await page.waitForTimeout(3000);
    const args = ["--x", "1,0"];
    checkText(await shownTable(page), tableProgram(args).text);
    checkCsv(await downloadedCsv(page, undefined, fileName(args)), tableProgram(args).csv);
    await context.close();
  });

  const bad = [
    ["empty", ["--from", ""], "from"],
    ["negative", ["--from", "-5"], "from"],
    ["a last temperature below the first", ["--to", "150"], "to"],
    ["too many rows", ["--step", "0.001"], "step"],
    ["a zero step", ["--step", "0"], "step"],
    ["not a number", ["--x", "0.79,abc"], "x"],
    ["a DEL in an argument of 40 bytes", ["--to", `${"9".repeat(39)}\x7f`], "to"],
  ];
  for (const [what, args, blamed] of bad) {
    test(`bad input (${what}) shows the program's message and no table`, async () => {
      const { page, context } = await openPage();
      assert.equal(await fill(page, fieldsFor(args)), "refused");
      const expected = tableProgram(args);
      assert.ok(expected.message, `kt38if-table accepts ${args.join(" ")}`);
      assert.equal(await page.locator("#message").textContent(), expected.message);
      assert.ok(await page.locator("#message").isVisible());
      assert.ok(await page.locator("#results").isHidden());
      assert.equal(await shownTable(page), "");
      assert.ok(await page.locator("#download").isDisabled());
      const invalid = await page.evaluate(() =>
        [...document.querySelectorAll("input")].map((e) => [e.id, e.getAttribute("aria-invalid")]));
      assert.deepEqual(invalid, ["x", "from", "to", "step"].map((id) => [id, id === blamed ? "true" : null]));
      // The mark shows without colour too: a wider border and a word.
      const mark = await page.evaluate((id) => ({
        border: getComputedStyle(document.getElementById(id)).borderTopWidth,
        label: getComputedStyle(document.querySelector(`label[for=${id}]`), "::after").content,
      }), blamed);
      assert.deepEqual(mark, { border: "3px", label: '" — invalid"' });
      await context.close();
    });
  }

  test("a range the page cannot draw is refused before any row is computed", async () => {
    const { page, context, errors } = await openPage();
    const args = ["--to", "1.7976931348623157e308", "--step", "1e304"];
    assert.ok(tableProgram(args).text, "kt38if-table prints this table");
    assert.equal(await fill(page, fieldsFor(args)), "refused");
    assert.equal(await page.locator("#message").textContent(),
      "--to: the page goes up to 1000000 K; kt38if-table prints the table for more");
    assert.equal(await page.locator("#to").getAttribute("aria-invalid"), "true");
    const { longest } = await seen(page);
    assert.ok(longest < taskLimitMs(), `a task of ${longest} ms (limit ${taskLimitMs()} ms)`);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("100000 rows: progress shown, no task over 200 ms, the program's table", async (t) => {
    const args = ["--from", "1", "--to", "100000", "--step", "1"];
    // On a machine busy with the other tests, once more in a fresh page
    // before a long task counts against the page.
    let opened;
    let measured;
    for (let attempt = 1; attempt <= 2; ++attempt) {
      await opened?.context.close();
      opened = await openPage();
      assert.equal(await fill(opened.page, fieldsFor(args)), "shown");
      measured = await seen(opened.page);
      t.diagnostic(`longest task ${measured.longest} ms, longest frame ${measured.longestFrame} ms`);
      if (measured.longest < taskLimitMs() && measured.longestFrame < taskLimitMs()) break;
    }
    const { page, context, errors } = opened;
    const { longest, longestFrame, progress } = measured;
    assert.ok(progress, "no progress was shown");
    assert.ok(longest < taskLimitMs(), `a task of ${longest} ms (limit ${taskLimitMs()} ms)`);
    assert.ok(longestFrame < taskLimitMs(), `a frame of ${longestFrame} ms (limit ${taskLimitMs()} ms)`);
    // Scrolled to the end, the last rows are laid out and shown.
    await page.locator("#table").evaluate((e) => e.scrollTo(0, e.scrollHeight));
    const last = await page.evaluate(() => {
      const box = document.getElementById("table").getBoundingClientRect();
      const range = document.createRange();
      range.selectNodeContents(document.querySelector("#table .rows:last-child"));
      const rects = [...range.getClientRects()].filter((r) => r.height > 0);
      return rects.length > 0 && rects[rects.length - 1].bottom <= box.bottom + 1;
    });
    assert.ok(last, "the table's last row is not in view at its end");
    const expected = tableProgram(args);
    checkText(await shownTable(page), expected.text);
    checkCsv(await downloadedCsv(page, undefined, fileName(args)), expected.csv);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("readable at 390 px: labels at full size apart, a legend entry for the curve", async () => {
    const { page, context } = await openPage({ width: 390, height: 844 });
    await page.screenshot({ path: join(artifacts, "page-390.png"), fullPage: true });
    const layout = await page.evaluate(() => {
      const svgs = [...document.querySelectorAll("#chart > svg")];
      const texts = svgs.flatMap((svg) => [...svg.querySelectorAll("text")]);
      const sizes = texts.map((t) => t.getBoundingClientRect().height);
      // Labels of one panel that overlap each other.
      const overlaps = svgs.flatMap((svg) => {
        const boxes = [...svg.querySelectorAll("text")].map((t) => t.getBoundingClientRect());
        return boxes.flatMap((a, i) => boxes.slice(i + 1).filter((b) =>
          a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom));
      }).length;
      const wide = document.documentElement.scrollWidth > window.innerWidth;
      return { smallest: Math.min(...sizes), overlaps, wide };
    });
    assert.ok(layout.smallest >= 11, `a chart label ${layout.smallest} px high`);
    assert.equal(layout.overlaps, 0);
    assert.equal(layout.wide, false, "the page scrolls sideways");
    const legend = await page.locator("#chart .legend li").allTextContents();
    assert.ok(legend.some((t) => t.trim() === "this table: x1 = 0.79, x2 = 0.21"), legend.join(" | "));
    await context.close();
  });

  test("the accessibility tree: labelled fields, one short status line as the live region", async () => {
    const { page, context } = await openPage();
    const live = await page.evaluate(() =>
      [...document.querySelectorAll("[aria-live], [role=status], [role=alert], [role=log]")]
        .map((e) => e.id));
    assert.deepEqual(live, ["status", "message"]);
    const tree = await page.locator("body").ariaSnapshot();
    for (const line of ['- status: "9 rows: x1 = 0.79, x2 = 0.21, 200 K to 1000 K."',
      '- textbox "Mole fractions x1,x2 of N2 and O2 (--x)"', '- button "Compute"',
      '- button "Download CSV"']) {
      assert.ok(tree.includes(line), `no ${line} in\n${tree}`);
    }
    await context.close();
  });

  test("a damaged module says so on the page, the buttons left disabled", async () => {
    const { page, context } = await openPage({ ready: false });
    // The page's own module bytes with one base64 character changed.
    await page.route(`${origin}/`, async (route) => {
      const response = await route.fetch();
      const body = (await response.text()).replace(/(data:application\/wasm;base64,.{2000})(.)/,
        (_, before, c) => before + (c === "A" ? "B" : "A"));
      await route.fulfill({ response, body });
    });
    await page.goto(`${origin}/`);
    await page.waitForSelector("body[data-state=failed]");
    assert.match(await page.locator("#message").textContent(), /^The module could not be loaded: .*SHA-256/);
    assert.ok(await page.locator("#message").isVisible());
    assert.match(await page.locator("#status").textContent(), /^Not ready/);
    assert.ok(await page.locator("#compute").isDisabled());
    assert.ok(await page.locator("#download").isDisabled());
    await context.close();
  });

  test("opened as a file (a double-click on index.html), it works as served", async () => {
    const context = await browser.newContext({ acceptDownloads: true });
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.goto(pathToFileURL(join(served, "index.html")).href);
    await page.waitForSelector("body[data-ready=true]");
    const args = ["--x", "0.5,0.5", "--to", "700"];
    await fill(page, fieldsFor(args));
    const expected = tableProgram(args);
    checkText(await shownTable(page), expected.text);
    checkCsv(await downloadedCsv(page, undefined, fileName(args)), expected.csv);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("without JavaScript, the page says it needs it", async () => {
    const context = await browser.newContext({ javaScriptEnabled: false });
    const page = await context.newPage();
    await page.goto(`${origin}/`);
    const notice = page.locator("noscript p");
    assert.ok(await notice.isVisible());
    assert.match(await notice.textContent(), /computes with JavaScript and WebAssembly/);
    assert.ok(await page.locator("#compute").isDisabled());
    await context.close();
  });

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
    await settled(page);
    const expected = tableProgram(args);
    checkText(await shownTable(page), expected.text);
    await page.keyboard.press("Tab");  // Compute
    await page.keyboard.press("Tab");  // Download CSV
    assert.equal(await page.evaluate(() => document.activeElement.id), "download");
    checkCsv(await downloadedCsv(page, () => page.keyboard.press("Enter"), fileName(args)), expected.csv);
    await context.close();
  });

  test("fetched nothing from anywhere but its own folder", () => {
    assert.deepEqual(foreign, []);
  });
});
