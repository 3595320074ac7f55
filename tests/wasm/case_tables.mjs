// The library suite's case tables, read from its C++ sources, so that the
// module runs the very rows the native suite runs.  A row or a constant this
// reader does not understand is an error, never a row left out.
import { readFileSync } from "node:fs";

import { routinesOfKind, sourceDir } from "./module_path.mjs";

function source(name, folder = "tests/library") {
  return readFileSync(`${sourceDir}/${folder}/${name}`, "utf8");
}

// Splits "a, {b, c}, d" at the commas outside braces and quotes.
function fields(text) {
  const out = [];
  let depth = 0;
  let quoted = false;
  let current = "";
  for (const ch of text) {
    if (ch === '"') quoted = !quoted;
    if (!quoted && ch === "{") ++depth;
    if (!quoted && ch === "}") --depth;
    if (!quoted && depth === 0 && ch === ",") {
      out.push(current.trim());
      current = "";
      continue;
    }
    current += ch;
  }
  if (current.trim() !== "") out.push(current.trim());
  return out;
}

// The named constants of a source: constexpr NAME = EXPRESSION;
function constants(text) {
  const table = new Map();
  const known = [
    [/^std::numeric_limits<std::int64_t>::min\(\)$/, () => -(2n ** 63n)],
    [/^std::numeric_limits<std::int64_t>::max\(\)$/, () => 2n ** 63n - 1n],
    [/^std::numeric_limits<double>::quiet_NaN\(\)$/, () => NaN],
    [/^std::numeric_limits<double>::infinity\(\)$/, () => Infinity],
    [/^static_cast<std::int64_t>\((0x[0-9A-Fa-f]+)ULL\)$/, (m) => BigInt.asIntN(64, BigInt(m[1]))],
    [/^(-?(?:0x[0-9A-Fa-f]+|[0-9]+))$/, (m) => BigInt(m[1])],
  ];
  for (const m of text.matchAll(/^(?:constexpr|const) (?:std::int64_t|double|auto) (k\w+) = ([^;{]+);$/gm)) {
    const expression = m[2].trim();
    const rule = known.find(([pattern]) => pattern.test(expression));
    if (!rule) throw new Error(`cannot read the constant ${m[1]} = ${expression}`);
    table.set(m[1], rule[1](expression.match(rule[0])));
  }
  return table;
}

// The integer expressions the tables write.
const INTEGER_FORMS = [
  [/^-?(0x[0-9A-Fa-f]+|[0-9]+)$/, (m) => (m[0].startsWith("-") ? -BigInt(m[1]) : BigInt(m[1]))],
  [/^std::numeric_limits<std::int64_t>::min\(\)$/, () => -(2n ** 63n)],
  [/^std::numeric_limits<std::int64_t>::max\(\)$/, () => 2n ** 63n - 1n],
  [/^\(std::int64_t\{1\} << ([0-9]+)\) ([-+]) ([0-9]+)$/,
   (m) => (1n << BigInt(m[1])) + (m[2] === "+" ? 1n : -1n) * BigInt(m[3])],
];

function integer(token, table) {
  if (table.has(token)) {
    const value = table.get(token);
    if (typeof value !== "bigint") throw new Error(`${token} is no integer`);
    return value;
  }
  for (const [pattern, value] of INTEGER_FORMS) {
    const m = token.match(pattern);
    if (m) return value(m);
  }
  throw new Error(`cannot read the integer ${token}`);
}

function real(token, table) {
  if (table.has(token)) return Number(table.get(token));
  if (/^-?[0-9.]+(e[-+]?[0-9]+)?$/.test(token)) return Number(token);
  throw new Error(`cannot read the real ${token}`);
}

// The rows of `const TYPE NAME[] = { ... };`, each split into fields.
function tableRows(text, type, name) {
  const start = text.indexOf(`const ${type} ${name}[] = {`);
  if (start < 0) throw new Error(`no table ${type} ${name}`);
  const end = text.indexOf("\n};", start);
  const rows = [];
  let row = "";
  for (const line of text.slice(start, end).split("\n").slice(1)) {
    const part = line.trim();
    if (row === "" && (part === "" || part.startsWith("//"))) continue;
    // clang-format breaks a long row over lines.
    row = row === "" ? part : `${row} ${part}`;
    if (!row.endsWith("},")) continue;
    const m = row.match(/^\{(.*)\},$/);
    if (!m) throw new Error(`cannot read the row ${row} of ${name}`);
    rows.push(fields(m[1]));
    row = "";
  }
  if (row !== "") throw new Error(`an unfinished row ${row} of ${name}`);
  return rows;
}

// Every `TYPE{...}` written in a source, split into fields.
function literals(text, type) {
  const rows = [];
  for (const m of text.matchAll(new RegExp(`${type}\\{((?:[^{}]|\\{[^{}]*\\})*)\\}`, "g"))) {
    rows.push(fields(m[1]));
  }
  if (rows.length === 0) throw new Error(`no ${type} literals`);
  return rows;
}

// The suite's mixture routine constants (tests/support/routines.h), kNAME =
// mixture_routine(&host::EntryPoints::member), each the table's routine
// KT38IF_MEMBER of the mixture kind, however clang-format wraps the line;
// a call of mixture_routine this reading misses is an error.
function mixtureRoutineConstants() {
  const mixture = routinesOfKind("mixture");
  const routines = new Map();
  const text = source("routines.h", "tests/support");
  const constant = /\b(k\w+)\s*=\s*mixture_routine\(\s*&host::EntryPoints::(\w+)\s*\)\s*;/g;
  const calls = text.match(/mixture_routine\(\s*&/g) ?? [];
  const found = [...text.matchAll(constant)];
  if (found.length !== calls.length) {
    throw new Error(`routines.h: ${calls.length} mixture_routine constants, ${found.length} read`);
  }
  for (const m of found) {
    const routine = `KT38IF_${m[2].toUpperCase()}`;
    if (!mixture.includes(routine)) throw new Error(`${m[1]}: ${routine} is no mixture routine`);
    routines.set(m[1], routine);
  }
  if (routines.size === 0) throw new Error("no mixture routine constants in routines.h");
  return routines;
}

// mixture_routines_test.cpp: {routine, T, x1, x2, expected[, nspec]}.
export function mixtureCases() {
  const text = source("mixture_routines_test.cpp");
  const table = constants(text);
  const routineOfCase = mixtureRoutineConstants();
  return tableRows(text, "RoutineCase", "kCases").map((f) => {
    if (f.length !== 5 && f.length !== 6) throw new Error(`a row of ${f.length} fields: ${f}`);
    const routine = routineOfCase.get(f[0]);
    if (!routine) throw new Error(`no routine ${f[0]}`);
    return {
      routine,
      temperatureK: real(f[1], table),
      x1: real(f[2], table),
      x2: real(f[3], table),
      expected: real(f[4], table),
      nspec: f.length === 6 ? integer(f[5], table) : 2n,
    };
  });
}

// molecular_weights_test.cpp: MolwtsCase{nspec, {positions written}} and
// MeanCase{x1, x2, nspec, mean}.
export function molecularWeightCases() {
  const text = source("molecular_weights_test.cpp");
  const table = constants(text);
  const weights = literals(text, "MolwtsCase").map((f) => ({
    nspec: integer(f[0], table),
    written: fields(f[1].replace(/^\{|\}$/g, "")).map((p) => integer(p, table)),
  }));
  const means = literals(text, "MeanCase").map((f) => ({
    x1: real(f[0], table),
    x2: real(f[1], table),
    nspec: integer(f[2], table),
    mean: real(f[3], table),
  }));
  return { weights, means };
}

// outside_contract_test.cpp: {name, nspec, T, IVPTR(1), IVPTR(3) or IXPTR,
// IPPTR, stores}, with the positions that name no element, for which the
// table's placeholder kNoElement stands.
export function outsideContractCases() {
  const text = source("outside_contract_test.cpp");
  const table = constants(text);
  const list = text.match(/kNoElementValues\[\] = \{((?:[^{}]|\{[^{}]*\})*)\};/);
  if (!list) throw new Error("no kNoElementValues");
  const noElement = fields(list[1].replace(/\s+/g, " ")).map((t) => integer(t, table));
  const placeholder = table.get("kNoElement");
  if (placeholder === undefined) throw new Error("no kNoElement");
  const cases = tableRows(text, "OutsideCase", "kCases").map((f) => {
    if (f.length !== 7) throw new Error(`a row of ${f.length} fields: ${f}`);
    const name = JSON.parse(f[0]);
    const stores = { "Stores::kNothing": "nothing", "Stores::kZero": "zero", "Stores::kNaN": "NaN" }[f[6]];
    if (!stores) throw new Error(`${name}: cannot read ${f[6]}`);
    return {
      name,
      routine: `KT38IF_${name.slice(0, name.indexOf("_"))}`,
      nspec: integer(f[1], table),
      temperatureK: real(f[2], table),
      temperaturePosition: integer(f[3], table),
      fractionPosition: integer(f[4], table),
      resultPosition: integer(f[5], table),
      stores,
    };
  });
  return { cases, noElement, placeholder };
}
