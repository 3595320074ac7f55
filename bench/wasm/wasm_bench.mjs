// The WebAssembly benchmark (run by hand; bench/wasm/CMakeLists.txt):
//   - the cost of one call of each routine inside wasm (the loop in
//     calls_loop.cpp), from JavaScript (a JS loop calling the export with
//     the arguments in place), and natively (kt38if_bench, Google Benchmark);
//   - one array call of 10^6 temperatures through the npm package, against
//     plain JavaScript loops over the same values: the heat capacity and the
//     enthalpy as the routines write them (the same bits), the viscosity
//     with Math.exp (not the library's correctly rounded power of ten);
//   - the page's time to compute and draw 10^4 rows in headless Chromium.
// Each figure is the best of several runs, in ns a call or a value, or ms.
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

// The fastest of RUNS runs, after as many untimed ones: the engine compiles
// a hot function again, optimised, in the background, and calls that code
// from a later call on.
function best(run, runs = RUNS) {
  for (let i = 0; i < runs; ++i) run();
  let fastest = Infinity;
  for (let i = 0; i < runs; ++i) {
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
const AIR = [0.79, 0.21];

// The species' constants, as src/species/tables.h holds them.
const tables = readFileSync(new URL("../../src/species/tables.h", import.meta.url), "utf8");
const rows = (name) => [...tables.slice(tables.indexOf(name)).split("};")[0]
  .matchAll(/\{([-0-9.e, ]+)\}/g)].map((m) => m[1].split(",").map(Number));
const [cp1, cp2] = rows("CPCOEF[");
const [mu1, mu2] = rows("VISCOEF[");
// Each loop as one would write it by hand: the constants in locals, the
// cubic in nested form, summed from 0 as the routines sum.
const plain = {
  heatCapacity(temperatures, [x1, x2]) {
    const [a1, b1, c1, d1] = cp1;
    const [a2, b2, c2, d2] = cp2;
    const out = new Float64Array(temperatures.length);
    for (let i = 0; i < temperatures.length; ++i) {
      const tk = temperatures[i];
      const s1 = ((d1 * tk + c1) * tk + b1) * tk + a1;
      const s2 = ((d2 * tk + c2) * tk + b2) * tk + a2;
      out[i] = (0 + x1 * s1 + x2 * s2) * 0.001;
    }
    return out;
  },
  enthalpy(temperatures, [x1, x2]) {
    const [a1, b1, c1, d1] = cp1;
    const [a2, b2, c2, d2] = cp2;
    const out = new Float64Array(temperatures.length);
    for (let i = 0; i < temperatures.length; ++i) {
      const tk = temperatures[i];
      const s1 = ((d1 * tk + c1) * tk + b1) * tk + a1;
      const s2 = ((d2 * tk + c2) * tk + b2) * tk + a2;
      out[i] = ((0 + x1 * s1 + x2 * s2) * 0.001) * (tk - 273.15);
    }
    return out;
  },
  viscosity(temperatures, [x1, x2]) {
    const [a1, b1] = mu1;
    const [a2, b2] = mu2;
    const r1 = 1 / b1;
    const r2 = 1 / b2;
    const out = new Float64Array(temperatures.length);
    for (let i = 0; i < temperatures.length; ++i) {
      const r = 1 / temperatures[i];
      const p1 = Math.exp(Math.LN10 * ((r - r1) * a1));
      const p2 = Math.exp(Math.LN10 * ((r - r2) * a2));
      out[i] = (0 + x1 * p1 + x2 * p2) * 0.001;
    }
    return out;
  },
};
console.log("\n10^6 values of air   package    plain JS   package/plain   bits");
// More runs: a result of 8 MB lands on fresh pages or on reused ones, and
// the first cost about 2 ns a value more, in either loop.
for (const name of ["enthalpy", "heatCapacity", "viscosity"]) {
  const ns = best(() => kt38if[name](t, AIR), 4 * RUNS) / t.length;
  const js = best(() => plain[name](t, AIR), 4 * RUNS) / t.length;
  const ours = kt38if[name](t, AIR);
  const theirs = plain[name](t, AIR);
  const differing = ours.filter((v, i) => !Object.is(v, theirs[i])).length;
  console.log(`${name.padEnd(20)}${ns.toFixed(2).padStart(8)} ns${js.toFixed(2).padStart(9)} ns` +
              `${(ns / js).toFixed(2).padStart(14)}   ${differing === 0 ? "same" : `${differing} differ`}`);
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
