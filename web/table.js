// The table program's rules for the page: its options as it reads them
// (numbers as std::from_chars reads them, the same messages, the same row
// limit), its rows, and its two formats, each number rounded from its exact
// binary value as printf rounds it (half to even), so that the page prints
// what kt38if-table prints, character for character.

export const DEFAULTS = { x: "0.79,0.21", from: "200", to: "1000", step: "100" };
export const MAX_ROWS = 100000;
const ROW_TOLERANCE = 1e-9;
const ROUNDING_UNITS = 4.0;
const SHOWN_LENGTH = 40;

export class UsageError extends Error {}

// Text from the user as the program shows it: control characters as \xNN.
function shown(text) {
  return text.replace(/[\x00-\x1f\x7f]/g, (c) => `\\x${c.charCodeAt(0).toString(16).padStart(2, "0")}`);
}

// Cut to 40 bytes of UTF-8, as the program cuts its argument.
function quoted(text) {
  const bytes = new TextEncoder().encode(text);
  if (bytes.length <= SHOWN_LENGTH) return `'${shown(text)}'`;
  const cut = new TextDecoder().decode(bytes.subarray(0, SHOWN_LENGTH));
  return `'${shown(cut)}'... (${bytes.length} characters)`;
}

// What std::from_chars takes in its general format: an optional minus, digits
// with an optional point and exponent, or inf, infinity, nan, nan(...).
const DECIMAL = /^-?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][-+]?[0-9]+)?$/;
const SPECIAL = /^-?(?:inf|infinity|nan|nan\([0-9A-Za-z_]*\))$/i;

function parseNumber(option, text) {
  if (SPECIAL.test(text)) {
    throw new UsageError(`${option}: ${quoted(text)} is not a finite number`);
  }
  if (!DECIMAL.test(text)) throw new UsageError(`${option}: ${quoted(text)} is not a number`);
  const value = Number(text);
  // Past the largest double, or a nonzero value below the smallest.
  const mantissa = text.replace(/[eE].*$/, "");
  if (!Number.isFinite(value) || (value === 0 && /[1-9]/.test(mantissa))) {
    throw new UsageError(`${option}: ${quoted(text)} is out of the range of a double`);
  }
  return value;
}

// The options from the page's fields.  A field that holds its default text
// counts as an option not given, as the program counts one left off its
// command line: args() gives the command line that means the same.
export function args(fields) {
  const out = [];
  for (const name of ["x", "from", "to", "step"]) {
    if (fields[name] !== DEFAULTS[name]) out.push(`--${name}`, fields[name]);
  }
  return out;
}

export function parseOptions(fields) {
  const given = new Set();
  const options = { x1: 0.79, x2: 0.21, from: 200, to: 1000, step: 100 };
  const line = args(fields);
  for (let i = 0; i < line.length; i += 2) {
    const [name, value] = [line[i], line[i + 1]];
    given.add(name);
    if (name === "--x") {
      const comma = value.indexOf(",");
      if (comma < 0 || value.indexOf(",", comma + 1) >= 0) {
        throw new UsageError(`--x: expected exactly two mole fractions X1,X2, got ${quoted(value)}`);
      }
      options.x1 = parseNumber("--x", value.slice(0, comma));
      options.x2 = parseNumber("--x", value.slice(comma + 1));
    } else {
      options[name.slice(2)] = parseNumber(name, value);
    }
  }
  if (options.from <= 0) throw new UsageError("--from: the temperature must be above 0 K");
  if (options.to <= 0) throw new UsageError("--to: the temperature must be above 0 K");
  if (options.from > options.to) {
    if (given.has("--to") && !given.has("--from")) {
      throw new UsageError("--to: the last temperature is below --from (default 200)");
    }
    throw new UsageError("--from: the first temperature is above --to");
  }
  if (options.step <= 0) throw new UsageError("--step: the step must be above 0 K");
  const rows = rowCount(options);
  if (rows > MAX_ROWS) {
    throw new UsageError(
      `${given.has("--to") ? "--to" : "--step"}: the table would have more than ${MAX_ROWS} rows`);
  }
  for (let row = 1; row < rows; ++row) {
    if (!(rowTemperature(options, row) > rowTemperature(options, row - 1))) {
      throw new UsageError(
        "--step: the step is too small to raise the temperature from one row to the next");
    }
  }
  return options;
}

export function rowCount(options) {
  const intervals = Math.floor((options.to - options.from) / options.step + ROW_TOLERANCE);
  if (!(intervals < MAX_ROWS)) return MAX_ROWS + 1;
  return intervals + 1;
}

// The next double above a positive finite x.
function nextUp(x) {
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, x);
  view.setBigUint64(0, view.getBigUint64(0) + 1n);
  return view.getFloat64(0);
}

export function rowTemperature(options, row) {
  const t = options.from + row * options.step;
  // The last row alone may snap to --to (tested first: nextUp is slow).
  if (row + 1 === rowCount(options) &&
      Math.abs(t - options.to) <= ROUNDING_UNITS * (nextUp(options.to) - options.to)) {
    return options.to;
  }
  return t;
}

// The exact value of |x|: n * 2^shift.
function exact(x) {
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, x);
  const bits = view.getBigUint64(0);
  const exponent = Number((bits >> 52n) & 0x7ffn);
  const fraction = bits & ((1n << 52n) - 1n);
  if (exponent === 0) return { n: fraction, shift: -1074 };
  return { n: fraction | (1n << 52n), shift: exponent - 1075 };
}

// |x| * 10^p as a fraction num / den.
function scaled({ n, shift }, p) {
  let num = n;
  let den = 1n;
  if (shift >= 0) num <<= BigInt(shift);
  else den <<= BigInt(-shift);
  if (p >= 0) num *= 10n ** BigInt(p);
  else den *= 10n ** BigInt(-p);
  return [num, den];
}

// |x| * 10^p rounded to an integer, half to even.
function roundedScaled(value, p) {
  const [num, den] = scaled(value, p);
  const q = num / den;
  const twice = 2n * (num % den);
  return twice > den || (twice === den && (q & 1n) === 1n) ? q + 1n : q;
}

function special(x) {
  if (Number.isNaN(x)) return "nan";
  if (x === Infinity) return "inf";
  if (x === -Infinity) return "-inf";
  return null;
}

const sign = (x) => (x < 0 || Object.is(x, -0) ? "-" : "");

// printf's %.<p>f.
export function fixed(x, p) {
  const s = special(x);
  if (s) return s;
  const digits = roundedScaled(exact(x), p).toString().padStart(p + 1, "0");
  return sign(x) + (p > 0 ? `${digits.slice(0, -p)}.${digits.slice(-p)}` : digits);
}

// The first `precision` significant digits of a nonzero finite x, rounded,
// and the decimal exponent of the first.
function significant(x, precision) {
  const value = exact(x);
  let e = Math.floor(Math.log10(Math.abs(x)));
  // Make 10^e <= |x| < 10^(e + 1) exact.
  for (;;) {
    const [num, den] = scaled(value, -e);
    if (num < den) --e;
    else if (num >= 10n * den) ++e;
    else break;
  }
  let q = roundedScaled(value, precision - 1 - e);
  if (q === 10n ** BigInt(precision)) {
    q = 10n ** BigInt(precision - 1);
    ++e;
  }
  return { digits: q.toString(), e };
}

function exponentText(e) {
  return `e${e < 0 ? "-" : "+"}${String(Math.abs(e)).padStart(2, "0")}`;
}

// printf's %.<p>e.
export function scientific(x, p) {
  const s = special(x);
  if (s) return s;
  if (x === 0) return `${sign(x)}0.${"0".repeat(p)}${exponentText(0)}`;
  const { digits, e } = significant(x, p + 1);
  return `${sign(x)}${digits[0]}.${digits.slice(1)}${exponentText(e)}`;
}

// printf's %.<p>g: trailing zeros removed.
export function general(x, p) {
  const s = special(x);
  if (s) return s;
  if (x === 0) return `${sign(x)}0`;
  const { digits, e } = significant(x, p);
  if (e < -4 || e >= p) {
    const rest = digits.slice(1).replace(/0+$/, "");
    return `${sign(x)}${digits[0]}${rest ? `.${rest}` : ""}${exponentText(e)}`;
  }
  let text;
  if (e >= 0) text = `${digits.slice(0, e + 1)}.${digits.slice(e + 1)}`;
  else text = `0.${"0".repeat(-e - 1)}${digits}`;
  text = text.replace(/0+$/, "").replace(/\.$/, "");
  return sign(x) + text;
}

const COLUMNS = [
  ["T [K]", (v) => fixed(v, 2), 10],
  ["M [g/mol]", (v) => fixed(v, 4), 12],
  ["h [kJ/mol]", (v) => fixed(v, 6), 13],
  ["cp [kJ/(mol·K)]", (v) => fixed(v, 9), 17],
  ["mu [Pa·s]", (v) => scientific(v, 6), 15],
];

const right = (text, width) => text.padStart(width);

// The rows: [T, M, h, cp, mu] from one routine call each.
export function computeRows(kt38if, options) {
  const count = rowCount(options);
  const t = new Float64Array(count);
  for (let k = 0; k < count; ++k) t[k] = rowTemperature(options, k);
  const x = [options.x1, options.x2];
  const m = kt38if.meanMolecularWeight(x);
  const h = kt38if.enthalpy(t, x);
  const cp = kt38if.heatCapacity(t, x);
  const mu = kt38if.viscosity(t, x);
  return Array.from(t, (tk, k) => [tk, m, h[k], cp[k], mu[k]]);
}

// The text's lines above the rows.
export function textHeader(kt38if, options, library) {
  const [m1, m2] = kt38if.molecularWeights();
  let out = `kt38if property table (library ${library})\n`;
  out += `species 1: M = ${general(m1, 6)} g/mol, species 2: M = ${general(m2, 6)} g/mol\n`;
  out += `mole fractions: x1 = ${general(options.x1, 6)}, x2 = ${general(options.x2, 6)}\n\n`;
  return `${out}${COLUMNS.map(([header, , width]) => right(header, width)).join("")}\n`;
}

// The text's lines of rows[start, end), so that a caller can format a large
// table a part at a time.
export function textRows(rows, start = 0, end = rows.length) {
  let out = "";
  for (let k = start; k < end; ++k) {
    out += `${rows[k].map((v, i) => right(COLUMNS[i][1](v), COLUMNS[i][2])).join("")}\n`;
  }
  return out;
}

export const CSV_HEADER = "T_K,M_g_per_mol,h_kJ_per_mol,cp_kJ_per_mol_K,mu_Pa_s\n";

export function csvRows(rows, start = 0, end = rows.length) {
  let out = "";
  for (let k = start; k < end; ++k) out += `${rows[k].map((v) => general(v, 17)).join(",")}\n`;
  return out;
}

export function formatText(kt38if, options, rows, library) {
  return textHeader(kt38if, options, library) + textRows(rows);
}

export function formatCsv(rows) {
  return CSV_HEADER + csvRows(rows);
}
