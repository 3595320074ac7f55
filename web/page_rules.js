// What the page adds to the table program's rules (table.js): the fields
// as people type them, the ranges the page refuses to chart, the note on
// fractions that do not sum to one, and the CSV's file name.
import { general, UsageError } from "./table.js";

// The hottest temperature the page charts and tabulates: far above where
// any correlation holds, and below where h and cp leave the doubles.
export const MAX_PAGE_TEMPERATURE_K = 1e6;
const SUM_TOLERANCE = 1e-9;

// Each field without the white space around it, and --x without the white
// space around its comma: "0.79, 0.21" is "0.79,0.21", "300 " is "300".
// The program's own rules then read what is left.
export function tidy(fields) {
  const out = {};
  for (const [name, value] of Object.entries(fields)) {
    out[name] = name === "x" ? value.split(",").map((part) => part.trim()).join(",") : value.trim();
  }
  return out;
}

// Ranges the program takes but the page will not draw, refused before any
// row is computed.
export function checkPageLimits(options) {
  if (options.to > MAX_PAGE_TEMPERATURE_K) {
    throw new UsageError(
      `--to: the page goes up to ${MAX_PAGE_TEMPERATURE_K} K; kt38if-table prints the table for more`);
  }
}

// A note when x1 + x2 is not 1 (its sum to 10 digits, enough to show
// any difference past the tolerance); the fractions are still used as given.
export function fractionNote(options) {
  const sum = options.x1 + options.x2;
  if (Math.abs(sum - 1) <= SUM_TOLERANCE) return "";
  return `The mole fractions sum to ${general(sum, 10)}, not 1: they are used as given, as kt38if-table uses them.`;
}

// kt38if_x0.79_0.21_T200to1000_step100.csv: the mixture and the range, each
// number as JavaScript writes it shortest (digits, ".", "-", "e", "+").
export function csvFileName(options) {
  const { x1, x2, from, to, step } = options;
  return `kt38if_x${x1}_${x2}_T${from}to${to}_step${step}.csv`;
}
