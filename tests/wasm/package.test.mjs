// The npm package as laid out for packing (KT38IF_PACKAGE), in Node: the
// checks every engine runs (package_checks.mjs), then what only Node has:
// paths and files, fetches from a loopback server, arrays from another
// realm, callers' getters that call back, and damaged or altered copies
// of the package.
import assert from "node:assert/strict";
import { createHash, webcrypto } from "node:crypto";
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join, relative, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { after, describe, test } from "node:test";
import { runInNewContext } from "node:vm";

import { mixtureCases } from "./case_tables.mjs";
import { expectedSameBits, moduleBytes, routineTable } from "./module_path.mjs";
import { packageChecks } from "./package_checks.mjs";
import { withoutExports } from "./wasm_file.mjs";

const packageDir = process.env.KT38IF_PACKAGE && resolve(process.env.KT38IF_PACKAGE);
if (!packageDir) throw new Error("KT38IF_PACKAGE must name the laid-out npm package");
const entry = (dir) => pathToFileURL(join(dir, "kt38if_node.js")).href;
const api = await import(entry(packageDir));
const kt38if = await api.load();
const bytes = new Uint8Array(moduleBytes());
const AIR = [0.79, 0.21];

const cases = mixtureCases().filter((c) => c.nspec === 2n);

describe("the checks of every engine", () => {
  const checks = packageChecks({ api, kt38if, routines: routineTable(), expected: expectedSameBits(),
                                 cases, bytes, asyncCompile: true });
  for (const [name, run] of checks) test(name, run);
});

// A copy of the package whose table gives two routines, one of each kind
// that takes arrays, no array loop, with the module linked without those
// loops (and the copy's digest of it): the package calls them once per
// value, and every check of every engine passes with the same bits.
const LOOPLESS = ["KT38IF_PUGVISC", "KT38IF_PUAVMOLW"];
const loopOf = (name) => `kt38if_array_${name.slice("KT38IF_".length).toLowerCase()}`;
const looplessFolder = mkdtempSync(join(tmpdir(), "kt38if-loopless-"));
const looplessDir = join(looplessFolder, "kt38if");
cpSync(packageDir, looplessDir, { recursive: true });
const looplessBytes = withoutExports(bytes, LOOPLESS.map(loopOf));
{
  const path = join(looplessDir, "routines.js");
  const table = readFileSync(path, "utf8");
  const altered = LOOPLESS.reduce((text, name) => text.replace(
    new RegExp(`(name: "${name}",[^\n]*arrayLoop: )true`), "$1false"), table);
  assert.equal(altered.split("arrayLoop: false").length - table.split("arrayLoop: false").length,
               LOOPLESS.length, "the copy's table");
  writeFileSync(path, altered);
  writeFileSync(join(looplessDir, "kt38if.wasm"), looplessBytes);
  writeFileSync(join(looplessDir, "kt38if_module.js"),
                `export const moduleSha256 = "${createHash("sha256").update(looplessBytes).digest("hex")}";\n`);
}
const looplessApi = await import(entry(looplessDir));

describe("routines without an array loop, called once per value", () => {
  after(() => rmSync(looplessFolder, { recursive: true, force: true }));
  test("the package as built refuses the module without the loops", () => {
    assert.throws(() => api.initSync(new WebAssembly.Module(looplessBytes)),
                  /no array loop kt38if_array_puavmolw of 4 arguments, .*no array loop kt38if_array_pugvisc of 6/);
  });
  const rows = routineTable().map(({ vector, ...row }) =>
    (LOOPLESS.includes(row.name) ? row : { ...row, vector }));
  const checks = packageChecks({ api: looplessApi, kt38if: looplessApi.initSync(looplessBytes), routines: rows,
                                 expected: expectedSameBits(), cases, bytes: looplessBytes,
                                 asyncCompile: true });
  for (const [name, run] of checks) test(name, run);
});

test("the package's module is the one under test", () => {
  assert.ok(readFileSync(join(packageDir, "kt38if.wasm")).equals(moduleBytes()));
});

test("sha256Plain is SHA-256 about the padding's edges", () => {
  for (const n of [1, 55, 56, 63, 64, 65, 119, 120, 1000, bytes.length]) {
    const part = bytes.subarray(0, n);
    assert.equal(api.sha256Plain(part), createHash("sha256").update(part).digest("hex"), `${n} bytes`);
  }
});

describe("arrays and callers as JavaScript has them", () => {
  test("typed arrays and arrays from another realm", () => {
    const t = runInNewContext("new Float64Array([300, 400])");
    const pairs = runInNewContext("[[0.79, 0.21], [0.5, 0.5]]");
    assert.ok(!(t instanceof Float64Array));
    assert.deepEqual(kt38if.viscosity(t, pairs),
                     Float64Array.of(kt38if.viscosity(300, AIR), kt38if.viscosity(400, [0.5, 0.5])));
    assert.equal(kt38if.meanMolecularWeight(runInNewContext("[0.5, 0.5]")), 30);
    assert.deepEqual(kt38if.enthalpy(runInNewContext("new Float32Array([300])"), AIR),
                     Float64Array.of(kt38if.enthalpy(300, AIR)));
  });

  test("each element is read once, and a typed array's own length getter not at all", () => {
    const counted = (values) => {
      const reads = {};
      const proxy = new Proxy(values, {
        get(target, key) {
          reads[String(key)] = (reads[String(key)] ?? 0) + 1;
          return target[key];
        },
      });
      return { proxy, reads };
    };
    const t = counted([300, 400, 500]);
    const pair = counted([0.79, 0.21]);
    const pairs = counted([[0.79, 0.21], [0.5, 0.5], [1, 0]]);
    kt38if.heatCapacity(t.proxy, pair.proxy);
    kt38if.heatCapacity(300, pairs.proxy);
    assert.deepEqual(t.reads, { length: 1, 0: 1, 1: 1, 2: 1 });
    assert.deepEqual(pair.reads, { length: 1, 0: 1, 1: 1 });
    assert.deepEqual(pairs.reads, { length: 1, 0: 1, 1: 1, 2: 1 });
    class Lying extends Float64Array {
      get length() {
        throw new Error("a getter of the caller's");
      }
    }
    assert.deepEqual(kt38if.viscosity(new Lying([300, 400]), AIR),
                     kt38if.viscosity(Float64Array.of(300, 400), AIR));
  });

  test("a caller's getter that calls the package in the middle of a call", () => {
    // The inner call grows the memory and overwrites the package's
    // operands; the outer one reads its arguments before it writes any.
    const t = [300, 400];
    Object.defineProperty(t, 1, {
      get() {
        kt38if.viscosity(new Float64Array(300_000).fill(250), new Float64Array(600_000).fill(0.5));
        return 400;
      },
    });
    assert.deepEqual(kt38if.viscosity(t, AIR),
                     Float64Array.of(kt38if.viscosity(300, AIR), kt38if.viscosity(400, AIR)));
  });

  test("results are the caller's: a new Float64Array on an ArrayBuffer of its own", () => {
    const a = kt38if.enthalpy([300, 400], AIR);
    const b = kt38if.enthalpy([300, 400], AIR);
    a[0] = 0;
    assert.equal(b[0], kt38if.enthalpy(300, AIR));
    assert.equal(Object.prototype.toString.call(a.buffer), "[object ArrayBuffer]");
    assert.notEqual(a.buffer, kt38if.raw.memory.buffer);
  });
});

// A loopback server of the module, counting the requests for each path.
async function moduleServer() {
  const hits = new Map();
  const server = createServer((request, response) => {
    hits.set(request.url, (hits.get(request.url) ?? 0) + 1);
    const types = { "/wasm": "application/wasm", "/octet": "application/octet-stream" };
    if (!types[request.url]) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": types[request.url] }).end(bytes);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { url: (path) => `http://127.0.0.1:${server.address().port}${path}`, hits, server };
}

describe("loading", () => {
  const folder = mkdtempSync(join(tmpdir(), "kt38if-package-"));
  after(() => rmSync(folder, { recursive: true, force: true }));
  const copy = (name) => {
    const dir = join(folder, name);
    cpSync(packageDir, dir, { recursive: true });
    return dir;
  };
  // A copy is a module of its own, with its own instances.
  const loadFrom = async (dir, source) => (await import(entry(dir))).load(source);
  const wasmOf = (dir) => join(dir, "kt38if.wasm");

  test("every source of the package's bytes gives the one object", async () => {
    const path = join(packageDir, "kt38if.wasm");
    const sources = [undefined, path, relative(process.cwd(), path), pathToFileURL(path),
                     pathToFileURL(path).href, bytes, bytes.buffer];
    for (const source of sources) assert.equal(await api.load(source), kt38if, String(source));
    assert.equal(api.initSync(readFileSync(path)), kt38if);
  });

  test("loads at the same time, and initSync among them, give one object", async () => {
    const dir = copy("together");
    const { initSync, load } = await import(entry(dir));
    const pending = [load(), load(bytes), load(wasmOf(dir)), load(pathToFileURL(wasmOf(dir)))];
    const now = initSync(bytes);
    for (const made of await Promise.all(pending)) assert.equal(made, now);
  });

  test("a relative path is taken from the working directory", async () => {
    const dir = copy("relative");
    const before = process.cwd();
    process.chdir(dir);
    try {
      const other = await loadFrom(packageDir, "kt38if.wasm");
      assert.equal(other.viscosity(300, AIR), kt38if.viscosity(300, AIR));
      await assert.rejects(loadFrom(packageDir, "./missing.wasm"),
                           (e) => e.message.includes(`cannot read ${join(dir, "missing.wasm")}`));
    } finally {
      process.chdir(before);
    }
  });

  test("a Windows path is a path, never a URL", async () => {
    for (const path of ["C:\\kt38if\\kt38if.wasm", "C:/kt38if/kt38if.wasm", "\\\\host\\share\\kt38if.wasm"]) {
      await assert.rejects(api.load(path), (e) => /^kt38if: cannot read /.test(e.message) &&
                           e.message.includes(path), path);
    }
  });

  test("over HTTP: one fetch per URL, streamed or not as its Content-Type says", async () => {
    const { url, hits, server } = await moduleServer();
    try {
      // Each first in a copy of its own, so that its own compilation makes
      // the instance: streamed for application/wasm, from the bytes for
      // any other type (which streaming refuses).
      for (const [first, second] of [["/wasm", "/octet"], ["/octet", "/wasm"]]) {
        const { load } = await import(entry(copy(`http${first.slice(1)}`)));
        const made = await load(url(first));
        assert.equal(made.viscosity(300, AIR), kt38if.viscosity(300, AIR));
        assert.equal(await load(new URL(url(first))), made);
        assert.equal(await load(url(second)), made);
        assert.equal(await load(url(second)), made);
      }
      assert.deepEqual([hits.get("/wasm"), hits.get("/octet")], [2, 2]);
      const { load } = await import(entry(copy("http404")));
      await assert.rejects(load(url("/missing")), (e) => e.message ===
                           `kt38if: cannot fetch ${url("/missing")}: HTTP 404`);
      // A failure is not kept: the next call asks again.
      await assert.rejects(load(url("/missing")));
      assert.equal(hits.get("/missing"), 2);
    } finally {
      server.close();
    }
  });

  test("a damaged module is an error naming it", async () => {
    const dir = copy("damaged");
    const damaged = readFileSync(wasmOf(dir));
    damaged[damaged.length - 9] ^= 0xff;
    writeFileSync(wasmOf(dir), damaged);
    await assert.rejects(loadFrom(dir), (e) =>
      e.message.includes(wasmOf(dir)) && /not this package's module/.test(e.message));
  });

  test("a truncated module is an error naming it", async () => {
    const dir = copy("truncated");
    writeFileSync(wasmOf(dir), bytes.subarray(0, 100));
    await assert.rejects(loadFrom(dir), (e) => e.message.includes(wasmOf(dir)));
  });

  test("a missing module is an error naming it, and found once it is there", async () => {
    const dir = copy("missing");
    rmSync(wasmOf(dir));
    await assert.rejects(loadFrom(dir), (e) =>
      e.message.includes(wasmOf(dir)) && /cannot read/.test(e.message));
    writeFileSync(wasmOf(dir), bytes);
    assert.equal((await loadFrom(dir)).viscosity(300, AIR), kt38if.viscosity(300, AIR));
  });

  test("a module that passes the digest but lacks routines is refused", async () => {
    const dir = copy("renamed");
    // The package's own digest of a module without the routines: the
    // structural check is the second line of defence.
    const empty = Uint8Array.of(0, 0x61, 0x73, 0x6d, 1, 0, 0, 0);
    writeFileSync(wasmOf(dir), empty);
    const digest = Buffer.from(await webcrypto.subtle.digest("SHA-256", empty)).toString("hex");
    writeFileSync(join(dir, "kt38if_module.js"), `export const moduleSha256 = "${digest}";\n`);
    await assert.rejects(loadFrom(dir), /is not a kt38if module: no routine KT38IF_PUMOLWTS/);
  });

  test("a routine table with a kind the package does not know is refused", async () => {
    // Names that every object inherits are no kinds either.
    for (const kind of ["toString", "__proto__", "constructor", "thermal_conductivity"]) {
      const dir = copy(`kind-${kind}`);
      const table = readFileSync(join(dir, "routines.js"), "utf8");
      const altered = table.replace('kind: "mixture", method: "viscosity"', `kind: ${JSON.stringify(kind)}, method: "viscosity"`);
      assert.notEqual(altered, table);
      writeFileSync(join(dir, "routines.js"), altered);
      await assert.rejects(import(entry(dir)), (e) =>
        e.message === `kt38if: KT38IF_PUGVISC is of no known kind: ${kind}`, kind);
    }
  });
});
