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
// Drawn at the width it is shown at (one unit a CSS pixel, so the labels
// keep their size on a phone), within these bounds.
const MIN_WIDTH = 300;
const MAX_WIDTH = 720;
export const PANEL_HEIGHT = 220;
const HEIGHT = PANEL_HEIGHT;
const MARGIN = { left: 72, right: 16, top: 24, bottom: 36 };
// A tick label's room, and the most points a curve is drawn with.
const TICK_SPACING = 72;
const MAX_CURVE_POINTS = 2000;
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
  if (!Number.isFinite(span)) return [];
  const step = 10 ** Math.floor(Math.log10(span / count));
  const nice = [1, 2, 5, 10].map((f) => f * step).find((s) => span / s <= count) ?? 10 * step;
  const out = [];
  // Each tick from its index, so that no sum's rounding shows (as -0).
  // Never more than a few past count, whatever rounding does.
  for (let k = Math.ceil(low / nice); k * nice <= high + nice * 1e-9 && out.length <= 2 * count; ++k) {
    out.push(k === 0 ? 0 : k * nice);
  }
  return out;
}

// At most MAX_CURVE_POINTS rows, evenly spread, the last one kept.
function thinned(rows) {
  if (rows.length <= MAX_CURVE_POINTS) return rows;
  const stride = Math.ceil(rows.length / MAX_CURVE_POINTS);
  const out = rows.filter((_, k) => k % stride === 0);
  if (out[out.length - 1] !== rows[rows.length - 1]) out.push(rows[rows.length - 1]);
  return out;
}

function panel(rows, panelSpec, reference, range, width) {
  const { key, column, title } = panelSpec;
  const svg = element("svg", { viewBox: `0 0 ${width} ${HEIGHT}`, width: width, height: HEIGHT, role: "img" });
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
  // Values beyond the doubles' range once padded: no scale can hold them.
  const drawable = Number.isFinite(high - low);
  const t0 = range.from;
  const t1 = range.to > range.from ? range.to : range.from + 1;
  const x = (t) => MARGIN.left + ((t - t0) / (t1 - t0)) * (width - MARGIN.left - MARGIN.right);
  const y = (v) => HEIGHT - MARGIN.bottom - ((v - low) / (high - low)) * (HEIGHT - MARGIN.top - MARGIN.bottom);
  const description = [`${title} over T from ${t0} K to ${range.to} K`];

  const defs = element("defs");
  const hatch = element("pattern", { id: `hatch-${key}`, width: 6, height: 6, patternUnits: "userSpaceOnUse",
                                     patternTransform: "rotate(45)" });
  hatch.append(element("line", { x1: 0, y1: 0, x2: 0, y2: 6, stroke: "#999", "stroke-width": 2 }));
  defs.append(hatch);
  svg.append(defs);

  const trusted = TRUSTED[key];
  if (trusted && trusted.to >= t0 && trusted.from <= t1) {
    const a = x(Math.max(trusted.from, t0));
    const b = x(Math.min(trusted.to, t1));
    svg.append(element("rect", { x: a, y: MARGIN.top, width: Math.max(b - a, 1),
                                 height: HEIGHT - MARGIN.top - MARGIN.bottom, class: "trusted",
                                 fill: `url(#hatch-${key})` }));
    svg.append(element("text", { x: a + 4, y: MARGIN.top + 14 }, trusted.text));
    description.push(trusted.text);
  } else {
    const text = trusted ? trusted.text : "not a gas's viscosity: no range trusted";
    svg.append(element("text", { x: MARGIN.left + 4, y: MARGIN.top + 14 }, text));
    description.push(text);
  }
  if (!drawable) {
    const text = "the values are too large to draw";
    svg.append(element("text", { x: MARGIN.left + 4, y: MARGIN.top + 34 }, text));
    description.push(text);
  }
  for (const v of drawable ? ticks(low, high, 5) : []) {
    svg.append(element("line", { x1: MARGIN.left, x2: width - MARGIN.right, y1: y(v), y2: y(v), class: "grid" }));
    svg.append(element("text", { x: MARGIN.left - 6, y: y(v) + 4, "text-anchor": "end" }, general(v, 4)));
  }
  const xTicks = Math.max(2, Math.floor((width - MARGIN.left - MARGIN.right) / TICK_SPACING));
  for (const t of ticks(t0, t1, xTicks)) {
    svg.append(element("text", { x: x(t), y: HEIGHT - MARGIN.bottom + 16, "text-anchor": "middle" }, general(t, 6)));
  }
  svg.append(element("line", { x1: MARGIN.left, x2: MARGIN.left, y1: MARGIN.top, y2: HEIGHT - MARGIN.bottom, class: "axis" }));
  svg.append(element("line", { x1: MARGIN.left, x2: width - MARGIN.right, y1: HEIGHT - MARGIN.bottom, y2: HEIGHT - MARGIN.bottom, class: "axis" }));
  svg.append(element("text", { x: MARGIN.left, y: 14 }, title));
  svg.append(element("text", { x: width - MARGIN.right, y: HEIGHT - 4, "text-anchor": "end" }, "T [K]"));
  if (drawable) {
    svg.append(element("polyline", {
      class: "curve", points: thinned(points).map(([t, v]) => `${x(t).toFixed(1)},${y(v).toFixed(1)}`).join(" "),
    }));
  }
  for (const p of drawable ? shown : []) {
    const m = marker(SHAPES[p.species], x(p.t), y(p.value));
    m.append(element("title", {}, `${p.species} at ${p.t} K: ${p.value} (${p.source})`));
    svg.append(m);
  }
  if (shown.length > 0) {
    description.push(`${shown[0].source} reference points: ${shown.map((p) => `${p.species} ${p.t} K`).join(", ")}`);
  }
  svg.setAttribute("aria-label", description.join("; "));
  return svg;
}

// One small SVG sample for a legend entry: the curve's line, a reference
// shape or the hatched range.
function sample(kind) {
  const svg = element("svg", { viewBox: "0 0 28 14", width: 28, height: 14, "aria-hidden": "true" });
  if (kind === "curve") svg.append(element("line", { x1: 1, y1: 7, x2: 27, y2: 7, class: "curve" }));
  else if (kind === "trusted") {
    svg.append(element("rect", { x: 1, y: 1, width: 26, height: 12, class: "trusted", fill: "url(#hatch-cp)" }));
  }
  else svg.append(marker(SHAPES[kind], 14, 7));
  return svg;
}

// The legend, in HTML so that it wraps: the mixture's curve, each species'
// reference shape with the sources it comes from, and the hatched range.
function legend(reference, options) {
  const list = document.createElement("ul");
  list.className = "legend";
  const entry = (kind, text) => {
    const item = document.createElement("li");
    item.append(sample(kind), document.createTextNode(` ${text}`));
    list.append(item);
  };
  entry("curve", `this table: x1 = ${general(options.x1, 6)}, x2 = ${general(options.x2, 6)}`);
  for (const species of Object.keys(SHAPES)) {
    const sources = [...new Set(reference.filter((p) => p.species === species).map((p) => p.source))];
    if (sources.length > 0) entry(species, `${species}, reference values (${sources.join(", ")})`);
  }
  entry("trusted", "where the property can be trusted");
  return list;
}

// The chart's nodes for rows over options' range, at the container's width,
// for the caller to put in place at once.
export function chartNodes(container, rows, reference, options) {
  const width = Math.round(Math.min(MAX_WIDTH, Math.max(MIN_WIDTH, container.clientWidth || MAX_WIDTH)));
  return [legend(reference, options), ...PANELS.map((p) => panel(rows, p, reference, options, width))];
}

export function drawChart(container, rows, reference, options) {
  container.replaceChildren(...chartNodes(container, rows, reference, options));
}
