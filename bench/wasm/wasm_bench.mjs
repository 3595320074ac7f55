// The WebAssembly benchmark (run by hand; bench/wasm/CMakeLists.txt):
//   - the cost of one call of each routine inside wasm (the loop in
//     calls_loop.cpp), from JavaScript (a JS loop calling the export with
//     the arguments in place), and natively (kt38if_bench, Google Benchmark);
//   - one array call of 10^6 temperatures through the npm package;
//   - the page's time to compute and draw 10^4 rows in headless Chromium.
// Each figure is the best of several runs, in ns a call or ms.
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { parseArgs } from "node:util";

import { chromiumFlags, findChromium } from "../../tests/wasm/chromium.mjs";
import { serveFolder } from "../../tests/wasm/serve_folder.mjs";

const { values: args } = parseArgs({
  options: {
    "bench-module": { type: "string" },
    package: { type: "string" },
    page: { type: "string" },
    "browser-tools": { type: "string", default: "" },
    native: { type: "string", default: "" },
  },
});
const ROUTINES = ["KT38IF_PUMOLWTS", "KT38IF_PUAVMOLW", "KT38IF_PUGENTHM", "KT38IF_PUGHCAPMCV",
                  "KT38IF_PUGVISC"];
const CALLS = 2_000_000;
const RUNS = 5;

function best(run) {
  let fastest = Infinity;
  for (let i = 0; i < RUNS; ++i) {
    const start = process.hrtime.bigint();
    run();
    fastest = Math.min(fastest, Number(process.hrtime.bigint() - start));
  }
  return fastest;
}

const instance = new WebAssembly.Instance(
  new WebAssembly.Module(readFileSync(args["bench-module"])), {});
const exports = instance.exports;
const base = Math.ceil(exports.__heap_base.value / 8) * 8;
if (exports.memory.buffer.byteLength < base + 256) exports.memory.grow(1);
const f64 = new Float64Array(exports.memory.buffer);
const i64 = new BigInt64Array(exports.memory.buffer);
f64.set([300, 0, 0.79, 0.21], base / 8);
i64.set([2n, 1n, 2n, 3n, 3n, 1n, 0n], base / 8 + 6);  // NSPEC, IVPTR, IXPTR, IPPTR, IFLAG
const [rvars, rprops, nspec, ivptr, ixptr, ipptr, iflag] =
  [base, base + 32, base + 48, base + 56, base + 80, base + 88, base + 96];

function fromJs(name) {
  const routine = exports[name];
  const args7 = {
    KT38IF_PUMOLWTS: [0, 0, rprops, nspec, 0, ipptr, 0],
    KT38IF_PUAVMOLW: [rvars, nspec, rprops, 0, ixptr, ipptr, iflag],
  }[name] ?? [rvars, nspec, rprops, 0, ivptr, ipptr, 0];
  const [a, b, c, d, e, f, g] = args7;
  const t = rvars / 8;
  return () => {
    for (let i = 0; i < CALLS; ++i) {
      f64[t] = 300 + (i & 255);
      routine(a, b, c, d, e, f, g);
    }
  };
}

function native() {
  if (!args.native || !existsSync(args.native)) return {};
  const json = JSON.parse(execFileSync(args.native, [
    "--benchmark_format=json", "--benchmark_filter=^PU[A-Z]+$", "--benchmark_repetitions=3",
    "--benchmark_report_aggregates_only=true"], { encoding: "utf8" }));
  const out = {};
  for (const b of json.benchmarks) {
    if (b.aggregate_name === "median") out[`KT38IF_${b.run_name}`] = b.real_time;
  }
  return out;
}

const nativeNs = native();
console.log("ns a call        inside wasm   from JS   native");
for (const [index, name] of ROUTINES.entries()) {
  const inside = best(() => exports.kt38if_bench_calls(index, BigInt(CALLS))) / CALLS;
  const js = best(fromJs(name)) / CALLS;
  const nat = nativeNs[name] === undefined ? "   (none)" : nativeNs[name].toFixed(2).padStart(9);
  console.log(`${name.slice(7).padEnd(16)}${inside.toFixed(2).padStart(11)}${js.toFixed(2).padStart(10)}${nat}`);
}

const { load } = await import(pathToFileURL(join(args.package, "kt38if_node.js")).href);
const kt38if = await load();
const t = Float64Array.from({ length: 1_000_000 }, (_, i) => 200 + i * 0.0008);
for (const name of ["enthalpy", "heatCapacity", "viscosity"]) {
  const ms = best(() => kt38if[name](t, [0.79, 0.21])) / 1e6;
  console.log(`${name}(Float64Array of 10^6, air): ${ms.toFixed(1)} ms, ${(ms * 1e6 / t.length).toFixed(1)} ns a value`);
}

const tools = args["browser-tools"];
if (tools && existsSync(join(tools, "playwright-core"))) {
  const { chromium } = createRequire(import.meta.url)(join(tools, "playwright-core"));
  const server = await serveFolder(args.page);
  const browser = await chromium.launch({
    executablePath: findChromium(), chromiumSandbox: process.getuid?.() !== 0,
    args: chromiumFlags("unused").filter((f) => !f.startsWith("--user-data-dir")),
  });
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForSelector("body[data-ready=true]");
  // 200 K to 10199.9 K by 1 K: 10^4 rows, computed, formatted and drawn.
  const times = [];
  for (let run = 0; run < RUNS; ++run) {
    await page.fill("#to", run % 2 === 0 ? "10199" : "10199.5");
    await page.fill("#step", "1");
    times.push(await page.evaluate(() => new Promise((resolve) => {
      const start = performance.now();
      document.getElementById("compute").click();
      // After the next frame: what the page drew is on screen.
      requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start), 0));
    })));
  }
  const rows = (await page.locator("#table").textContent()).trim().split("\n").length - 5;
  console.log(`page, ${rows} rows computed and drawn: ${Math.min(...times).toFixed(0)} ms`);
  await browser.close();
  server.close();
} else {
  console.log("page: no playwright-core in --browser-tools; not measured");
}
