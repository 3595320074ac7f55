// The chart: cp, h and mu over T, one panel each, drawn as SVG with the
// README's reference points (a shape per species, so that no colour is
// needed) and the range where the property can be trusted, hatched.
import { general } from "./table.js";

// The README's Accuracy section says where each correlation holds.
const TRUSTED = {
  cp: { from: 300, to: 1000, text: "trusted 300–1000 K (within 0.3 %)" },
  h: { from: 273.15, to: 500, text: "within 1–3 % of the integral up to 500 K" },
  mu: null,
};
const PANELS = [
  { key: "cp", column: 3, title: "cp [kJ/(mol·K)]" },
  { key: "h", column: 2, title: "h [kJ/mol]" },
  { key: "mu", column: 4, title: "mu [Pa·s]" },
];
const SHAPES = { N2: "circle", O2: "square", air: "triangle" };
const WIDTH = 640;
const HEIGHT = 220;
const MARGIN = { left: 80, right: 20, top: 24, bottom: 36 };
const NS = "http://www.w3.org/2000/svg";

function element(name, attributes = {}, text = null) {
  const node = document.createElementNS(NS, name);
  for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, String(value));
  if (text !== null) node.textContent = text;
  return node;
}

function marker(shape, x, y) {
  const r = 5;
  if (shape === "circle") return element("circle", { cx: x, cy: y, r, class: "reference" });
  if (shape === "square") {
    return element("rect", { x: x - r, y: y - r, width: 2 * r, height: 2 * r, class: "reference" });
  }
  return element("polygon", {
    points: `${x},${y - r - 1} ${x - r - 1},${y + r} ${x + r + 1},${y + r}`, class: "reference",
  });
}

function ticks(low, high, count) {
  const span = high - low || Math.abs(high) || 1;
  const step = 10 ** Math.floor(Math.log10(span / count));
  const nice = [1, 2, 5, 10].map((f) => f * step).find((s) => span / s <= count) ?? 10 * step;
  const out = [];
  // Each tick from its index, so that no sum's rounding shows (as -0).
  for (let k = Math.ceil(low / nice); k * nice <= high + nice * 1e-9; ++k) {
    out.push(k === 0 ? 0 : k * nice);
  }
  return out;
}

function panel(rows, panelSpec, reference, range) {
  const { key, column, title } = panelSpec;
  const svg = element("svg", { viewBox: `0 0 ${WIDTH} ${HEIGHT}`, role: "img" });
  const points = rows.map((r) => [r[0], r[column]]).filter(([, v]) => Number.isFinite(v));
  const shown = reference.filter((p) => p.property === key && p.t >= range.from && p.t <= range.to);
  const values = [...points.map(([, v]) => v), ...shown.map((p) => p.value)];
  let low = Math.min(...values);
  let high = Math.max(...values);
  if (!(high > low)) {
    low -= Math.abs(low) * 0.1 || 1;
    high += Math.abs(high) * 0.1 || 1;
  }
  const pad = (high - low) * 0.05;
  low -= pad;
  high += pad;
  const t0 = range.from;
  const t1 = range.to > range.from ? range.to : range.from + 1;
  const x = (t) => MARGIN.left + ((t - t0) / (t1 - t0)) * (WIDTH - MARGIN.left - MARGIN.right);
  const y = (v) => HEIGHT - MARGIN.bottom - ((v - low) / (high - low)) * (HEIGHT - MARGIN.top - MARGIN.bottom);
  const description = [`${title} over T from ${t0} K to ${range.to} K`];

  const defs = element("defs");
  const hatch = element("pattern", { id: "hatch", width: 6, height: 6, patternUnits: "userSpaceOnUse",
                                     patternTransform: "rotate(45)" });
  hatch.append(element("line", { x1: 0, y1: 0, x2: 0, y2: 6, stroke: "#999", "stroke-width": 2 }));
  defs.append(hatch);
  svg.append(defs);

  const trusted = TRUSTED[key];
  if (trusted && trusted.to >= t0 && trusted.from <= t1) {
    const a = x(Math.max(trusted.from, t0));
    const b = x(Math.min(trusted.to, t1));
    svg.append(element("rect", { x: a, y: MARGIN.top, width: Math.max(b - a, 1),
                                 height: HEIGHT - MARGIN.top - MARGIN.bottom, class: "trusted" }));
    svg.append(element("text", { x: a + 4, y: MARGIN.top + 14 }, trusted.text));
    description.push(trusted.text);
  } else {
    const text = trusted ? trusted.text : "no range can be trusted: not a gas's viscosity";
    svg.append(element("text", { x: MARGIN.left + 4, y: MARGIN.top + 14 }, text));
    description.push(text);
  }
  for (const v of ticks(low, high, 5)) {
    svg.append(element("line", { x1: MARGIN.left, x2: WIDTH - MARGIN.right, y1: y(v), y2: y(v), class: "grid" }));
    svg.append(element("text", { x: MARGIN.left - 6, y: y(v) + 4, "text-anchor": "end" }, general(v, 4)));
  }
  for (const t of ticks(t0, t1, 8)) {
    svg.append(element("text", { x: x(t), y: HEIGHT - MARGIN.bottom + 16, "text-anchor": "middle" }, general(t, 6)));
  }
  svg.append(element("line", { x1: MARGIN.left, x2: MARGIN.left, y1: MARGIN.top, y2: HEIGHT - MARGIN.bottom, class: "axis" }));
  svg.append(element("line", { x1: MARGIN.left, x2: WIDTH - MARGIN.right, y1: HEIGHT - MARGIN.bottom, y2: HEIGHT - MARGIN.bottom, class: "axis" }));
  svg.append(element("text", { x: MARGIN.left, y: 14 }, title));
  svg.append(element("text", { x: WIDTH - MARGIN.right, y: HEIGHT - 4, "text-anchor": "end" }, "T [K]"));
  svg.append(element("polyline", {
    class: "curve", points: points.map(([t, v]) => `${x(t).toFixed(1)},${y(v).toFixed(1)}`).join(" "),
  }));
  for (const p of shown) {
    const m = marker(SHAPES[p.species], x(p.t), y(p.value));
    m.append(element("title", {}, `${p.species} at ${p.t} K: ${p.value} (${p.source})`));
    svg.append(m);
  }
  if (shown.length > 0) {
    const species = [...new Set(shown.map((p) => p.species))];
    species.forEach((s, i) => {
      const lx = WIDTH - MARGIN.right - 300 + i * 100;
      svg.append(marker(SHAPES[s], lx, MARGIN.top + 30));
      svg.append(element("text", { x: lx + 9, y: MARGIN.top + 34 }, `${s} ${shown[0].source}`));
    });
    description.push(`reference points: ${shown.map((p) => `${p.species} ${p.t} K`).join(", ")}`);
  }
  svg.setAttribute("aria-label", description.join("; "));
  return svg;
}

export function drawChart(container, rows, reference, range) {
  container.replaceChildren(...PANELS.map((p) => panel(rows, p, reference, range)));
}
