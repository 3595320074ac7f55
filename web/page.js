// The property page: the fields hold kt38if-table's options; the page shows
// the table and the CSV the program would print for them, or its message.
import { load } from "./kt38if.js";
import { drawChart } from "./chart.js";
import { REFERENCE } from "./reference_points.js";
import { VERSION } from "./version.js";
import { computeRows, formatCsv, formatText, parseOptions, UsageError } from "./table.js";

const kt38if = await load();
const fields = ["x", "from", "to", "step"].map((id) => document.getElementById(id));
const message = document.getElementById("message");
const results = document.getElementById("results");
const table = document.getElementById("table");
const chart = document.getElementById("chart");
const download = document.getElementById("download");
document.getElementById("version").textContent = `Version ${VERSION}.`;
let csv = null;

function show() {
  const values = Object.fromEntries(fields.map((f) => [f.id, f.value]));
  try {
    const options = parseOptions(values);
    const rows = computeRows(kt38if, options);
    table.textContent = formatText(kt38if, options, rows, "kt38if.wasm");
    csv = formatCsv(rows);
    drawChart(chart, rows, REFERENCE, options);
    message.hidden = true;
    message.textContent = "";
    results.hidden = false;
    download.disabled = false;
    fields.forEach((f) => f.removeAttribute("aria-invalid"));
  } catch (error) {
    if (!(error instanceof UsageError)) throw error;
    message.textContent = error.message;
    message.hidden = false;
    results.hidden = true;
    table.textContent = "";
    chart.replaceChildren();
    csv = null;
    download.disabled = true;
    const blamed = error.message.match(/^--(\w+)/)?.[1];
    fields.forEach((f) => f.toggleAttribute("aria-invalid", f.id === blamed));
  }
}

document.getElementById("inputs").addEventListener("submit", (event) => {
  event.preventDefault();
  show();
});
download.addEventListener("click", () => {
  if (csv === null) return;
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([csv], { type: "text/csv" }));
  link.download = "kt38if-table.csv";
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
});
show();
document.body.dataset.ready = "true";
