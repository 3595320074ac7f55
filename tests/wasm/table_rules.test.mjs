// The page's rules (web/table.js) against the table program itself
// (KT38IF_TABLE_PROGRAM), in Node with the npm package: the text and the CSV
// for option sets that reach the formats' corners (ties of the exact
// decimal value, huge and subnormal numbers, the last row snapped to --to),
// and the program's message for every kind of bad option, the row limit's
// edge included.  The page's own test then shows the page uses these rules.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { describe, test } from "node:test";

import { sourceDir } from "./module_path.mjs";

const program = process.env.KT38IF_TABLE_PROGRAM;
const packageDir = process.env.KT38IF_PACKAGE;
if (!program || !packageDir) throw new Error("KT38IF_TABLE_PROGRAM and KT38IF_PACKAGE are needed");
const { load } = await import(pathToFileURL(join(packageDir, "kt38if_node.js")).href);
const rules = await import(pathToFileURL(join(sourceDir, "web/table.js")).href);
const page = await import(pathToFileURL(join(sourceDir, "web/page_rules.js")).href);
const kt38if = await load();

function run(args) {
  const result = spawnSync(program, args, { encoding: "utf8", maxBuffer: 1 << 28 });
  if (result.status !== 0) {
    return { message: result.stderr.trim().replace(/^kt38if-table: /, "").replace(/ \(see --help\)$/, "") };
  }
  return { out: result.stdout };
}

const fields = (changes) => ({ ...rules.DEFAULTS, ...changes });

describe("tables as the program prints them", () => {
  const cases = [
    {},
    { x: "1,0" },
    { x: "0,1", from: "46.14", to: "51.5", step: "0.01" },
    // Ties at %.2f: 200.125 is exact in binary, and printf rounds it to even.
    { from: "200.125", to: "200.375", step: "0.125" },
    // 0.1 + 2 * 0.1 is not 0.3: the last row is --to itself.
    { from: "0.1", to: "0.3", step: "0.1" },
    { x: "-3,7.5", from: "1e-300", to: "1e300", step: "1e299" },
    { from: "1e-310", to: "2", step: "1" },
    { x: "0.123456789,1e-7", from: "0.125", to: "40", step: "0.125" },
    // An exponent with its plus sign, as from_chars takes it.
    { x: "7.9e-1,2.1E-1", from: "1e+2", to: "1E+3", step: "5e+1" },
  ];
  for (const c of cases) {
    const f = fields(c);
    const args = rules.args(f);
    test(`kt38if-table ${args.join(" ")}`, () => {
      const options = rules.parseOptions(f);
      const rows = rules.computeRows(kt38if, options);
      const text = run(args).out;
      const shown = rules.formatText(kt38if, options, rows, "L").split("\n").slice(1).join("\n");
      assert.equal(shown, text.split("\n").slice(1).join("\n"));
      assert.equal(rules.formatCsv(rows), run([...args, "--csv"]).out);
    });
  }
});

describe("bad options give the program's message", () => {
  const cases = [
    { from: "" }, { from: "-5" }, { to: "0" }, { step: "-1" }, { to: "150" },
    { to: "100", from: "150" }, { from: "1e999" }, { from: "1e-400" }, { from: "1e999x" },
    { from: "inf" }, { from: "-Infinity" }, { from: "nan(abc)" }, { from: "+5" }, { from: " 5" },
    { from: "0x10" }, { from: "5e" }, { x: "1,2,3" }, { x: "1" }, { x: "a,b" }, { x: "1,\t2" },
    { step: "0" }, { from: "0" }, { to: "-0" },
    // The argument shown whole up to 40 bytes of UTF-8, cut past them (é
    // is two bytes), and every control character escaped, DEL too.
    { from: "x".repeat(40) }, { from: "x".repeat(41) }, { from: "é".repeat(20) },
    { from: "é".repeat(21) }, { from: "x".repeat(50) }, { from: "5\x7f" }, { x: "\x01,\x1f" },
    { step: "0.001" }, { to: "1e9" },
    { from: "1000", to: "1000.00000001", step: "1e-14" },
    // The row limit's edge: 100000 rows are a table, 100001 are refused.
    { from: "1", to: "100001", step: "1" },
  ];
  for (const c of cases) {
    const f = fields(c);
    test(JSON.stringify(c), () => {
      const expected = run(rules.args(f)).message;
      assert.ok(expected, `kt38if-table accepts ${rules.args(f).join(" ")}`);
      assert.throws(() => rules.parseOptions(f), (e) => e instanceof rules.UsageError && e.message === expected);
    });
  }

  test("the largest table the program prints is one the page takes", () => {
    const f = fields({ from: "1", to: "100000", step: "1" });
    assert.equal(run([...rules.args(f), "--csv"]).out.split("\n").length - 2, rules.MAX_ROWS);
    assert.equal(rules.rowCount(rules.parseOptions(f)), rules.MAX_ROWS);
  });
});

describe("what the page adds to the program's rules", () => {
  test("white space around a field and around the comma is dropped, inside it kept", () => {
    const cases = [
      [{ x: " 0.79 , 0.21\t" }, []],
      [{ from: "300 " }, ["--from", "300"]],
      [{ x: "0.5,\n0.5", to: "\t900" }, ["--x", "0.5,0.5", "--to", "900"]],
      [{ from: "3 00" }, ["--from", "3 00"]],
      [{ x: "1, 2, 3" }, ["--x", "1,2,3"]],
    ];
    for (const [changes, line] of cases) assert.deepEqual(rules.args(page.tidy(fields(changes))), line);
  });

  test("the page goes up to 1e6 K and refuses the next double before any row", () => {
    const options = (to) => rules.parseOptions(fields({ from: "999000", to, step: "1000" }));
    assert.doesNotThrow(() => page.checkPageLimits(options("1e6")));
    assert.throws(() => page.checkPageLimits(options("1000000.0000000001")),
      (e) => e instanceof rules.UsageError && e.message.startsWith("--to: "));
  });

  test("a note for fractions that do not sum to 1, none for those that do", () => {
    const note = (x1, x2) => page.fractionNote({ x1, x2 });
    assert.equal(note(0.79, 0.21), "");
    assert.equal(note(0.1, 0.2 + 0.7), "");
    assert.match(note(79, 21), /^The mole fractions sum to 100, not 1/);
    assert.match(note(0, 0), /^The mole fractions sum to 0, not 1/);
    assert.match(note(0.5, 0.5 + 1e-6), /sum to 1\.000001, not 1/);
  });

  test("the CSV's name records the mixture and the range", () => {
    assert.equal(page.csvFileName(rules.parseOptions(fields({ x: "-3,7.5", from: "0.125", step: "1e-3", to: "1" }))),
      "kt38if_x-3_7.5_T0.125to1_step0.001.csv");
  });
});
