// The property page: the fields hold kt38if-table's options; the page shows
// the table and the CSV the program would print for them, or its message.
// What is shown always follows the fields: an edit marks the table stale
// and refuses the download at once, and the table is computed anew a
// moment later (or at once, on Compute or Enter).  A large table is
// formatted a slice at a time, with its progress shown, so that the page
// keeps answering; it then replaces the old table and chart at once.
// document.body.dataset.state tells where it is: loading, failed, stale,
// busy, shown or refused.
import { load } from "./kt38if.js";
import { MODULE_SOURCE } from "./module_source.js";
import { chartNodes } from "./chart.js";
import { checkPageLimits, csvFileName, fractionNote, tidy } from "./page_rules.js";
import { REFERENCE } from "./reference_points.js";
import {
  CSV_HEADER, computeRows, csvRows, general, parseOptions, textHeader, textRows, UsageError,
} from "./table.js";

const byId = (id) => document.getElementById(id);
const fields = ["x", "from", "to", "step"].map(byId);
const [message, note, status, progress, results, table, chart, compute, download] =
  ["message", "note", "status", "progress", "results", "table", "chart", "compute", "download"]
    .map(byId);
// How long one task formats rows before it gives way, how many rows it
// formats between looks at the clock (a block of the table, which the
// browser lays out only once it is scrolled to), and how long an edit
// waits for the next keystroke.
const SLICE_MS = 25;
const BLOCK_ROWS = 250;
const EDIT_PAUSE_MS = 300;

let kt38if = null;
let shown = null;       // { csv, name } of the table on show; null when none or stale
let generation = 0;     // a computation that finds it changed gives up
let editTimer = 0;

function setState(state) {
  document.body.dataset.state = state;
}

function problem(text) {
  message.textContent = text;
  message.hidden = false;
}

const giveWay = () => new Promise((resolve) => setTimeout(resolve, 0));

function refuse(error) {
  problem(error.message);
  status.textContent = "No table: see the error below.";
  progress.hidden = true;
  note.textContent = "";
  table.textContent = "";
  chart.replaceChildren();
  results.classList.remove("stale");
  results.classList.add("empty");
  shown = null;
  download.disabled = true;
  const blamed = error.message.match(/^--(\w+)/)?.[1];
  for (const f of fields) {
    if (f.id === blamed) f.setAttribute("aria-invalid", "true");
    else f.removeAttribute("aria-invalid");
  }
  setState("refused");
}

async function recompute() {
  clearTimeout(editTimer);
  const id = ++generation;
  let options;
  try {
    options = parseOptions(tidy(Object.fromEntries(fields.map((f) => [f.id, f.value]))));
    checkPageLimits(options);
  } catch (error) {
    if (!(error instanceof UsageError)) throw error;
    refuse(error);
    return;
  }
  for (const f of fields) f.removeAttribute("aria-invalid");
  message.hidden = true;
  message.textContent = "";
  setState("busy");
  const rows = computeRows(kt38if, options);
  const blocks = [];
  let csv = CSV_HEADER;
  for (let start = 0; start < rows.length;) {
    const began = performance.now();
    while (start < rows.length && performance.now() - began < SLICE_MS) {
      const end = Math.min(start + BLOCK_ROWS, rows.length);
      const block = document.createElement("span");
      block.className = "rows";
      block.style.setProperty("--rows", String(end - start));
      block.textContent = textRows(rows, start, end);
      blocks.push(block);
      csv += csvRows(rows, start, end);
      start = end;
    }
    if (start < rows.length) {
      status.textContent = `Computing ${rows.length} rows…`;
      progress.value = start / rows.length;
      progress.hidden = false;
      await giveWay();
      if (id !== generation) return;
    }
  }
  const nodes = chartNodes(chart, rows, REFERENCE, options);
  // Everything at once, so that no table stands beside another's chart.
  table.replaceChildren(textHeader(kt38if, options, "kt38if.wasm"), ...blocks);
  chart.replaceChildren(...nodes);
  note.textContent = fractionNote(options);
  results.classList.remove("empty", "stale");
  progress.hidden = true;
  shown = { csv, name: csvFileName(options) };
  download.disabled = false;
  status.textContent = `${rows.length} rows: x1 = ${general(options.x1, 6)}, ` +
    `x2 = ${general(options.x2, 6)}, ${general(options.from, 6)} K to ${general(options.to, 6)} K.`;
  setState("shown");
}

function edited() {
  ++generation;
  shown = null;
  download.disabled = true;
  if (!results.classList.contains("empty")) results.classList.add("stale");
  status.textContent = "Changed: the table below is for the previous fields until it is computed.";
  setState("stale");
  clearTimeout(editTimer);
  editTimer = setTimeout(recompute, EDIT_PAUSE_MS);
}

function save() {
  if (shown === null) return;
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([shown.csv], { type: "text/csv" }));
  link.download = shown.name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
}

async function start() {
  setState("loading");
  try {
    kt38if = await load(MODULE_SOURCE);
  } catch (error) {
    problem(`The module could not be loaded: ${error.message}.`);
    status.textContent = "Not ready: see the error below.";
    setState("failed");
    return;
  }
  byId("inputs").addEventListener("submit", (event) => {
    event.preventDefault();
    recompute();
  });
  for (const f of fields) f.addEventListener("input", edited);
  download.addEventListener("click", save);
  compute.disabled = false;
  await recompute();
  document.body.dataset.ready = "true";
}

start();
