// The library suite's cases against the module's own bytes: the conformance
// tables, the outside-contract table and the positions, each call made
// through a guarded host that sees every word of memory a call changes.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { mixtureCases, molecularWeightCases, outsideContractCases } from "./case_tables.mjs";
import { CANARY, GuardedHost } from "./guarded_host.mjs";
import { moduleBytes, routineTable, routinesOfKind } from "./module_path.mjs";

const host = new GuardedHost(moduleBytes());
const kindOf = new Map(routineTable().map((routine) => [routine.name, routine.kind]));
const untouched = new Float64Array(new BigUint64Array([CANARY]).buffer)[0];

function sameBits(a, b) {
  if (Number.isNaN(a) && Number.isNaN(b)) return true;
  return Object.is(a, b);
}

// The native suite's typical mixture call: RVARS = (T, unread, x1, x2, NaN),
// IVPTR = (1, INT64_MIN, 3), the result at position 2 of RPROPS(3).
function callMixture(routine, t, x1, x2, nspec = 2n) {
  const { changed, words } = host.call(routine, [
    ["RVARS", [t, untouched, x1, x2, NaN]],
    ["NSPEC", [nspec]],
    ["RPROPS", [untouched, untouched, untouched]],
    ["UNUSED4", null],
    ["IVPTR", [1n, -(2n ** 63n), 3n]],
    ["IPPTR", [2n]],
    ["SEVENTH", [-7n]],
  ]);
  assert.deepEqual(changed, ["RPROPS(2)"], `${routine} changed only its result`);
  return words.RPROPS[1];
}

describe("conformance tables", () => {
  for (const c of mixtureCases()) {
    test(`${c.routine} at ${c.temperatureK} K, x = (${c.x1}, ${c.x2}), NSPEC ${c.nspec}`, () => {
      const result = callMixture(c.routine, c.temperatureK, c.x1, c.x2, c.nspec);
      assert.ok(sameBits(result, c.expected), `${result} (expected ${c.expected})`);
    });
  }

  const { weights, means } = molecularWeightCases();
  for (const c of weights) {
    test(`KT38IF_PUMOLWTS with NSPEC ${c.nspec}`, () => {
      const { changed, words } = host.call("KT38IF_PUMOLWTS", [
        ["UNUSED1", null], ["UNUSED2", null],
        ["RPROPS", Array(6).fill(untouched)],
        ["NSPEC", [c.nspec]], ["UNUSED5", null], ["IPPTR", [3n]], ["UNUSED7", null],
      ]);
      assert.deepEqual(changed, c.written.map((p) => `RPROPS(${p})`));
      c.written.forEach((p, i) => assert.equal(words.RPROPS[Number(p) - 1], [28.0, 32.0][i]));
    });
  }
  for (const c of means) {
    test(`KT38IF_PUAVMOLW at x = (${c.x1}, ${c.x2}), NSPEC ${c.nspec}`, () => {
      const { changed, words } = host.call("KT38IF_PUAVMOLW", [
        ["RVARS", [untouched, c.x1, c.x2, NaN]], ["NSPEC", [c.nspec]],
        ["RPROPS", Array(4).fill(untouched)], ["UNUSED4", null],
        ["IXPTR", [2n]], ["IPPTR", [3n]], ["IFLAG", [-7n]],
      ]);
      assert.deepEqual(changed, ["RPROPS(3)", "IFLAG(1)"]);
      assert.equal(words.RPROPS[2], c.mean);
      assert.equal(words.IFLAG[0], 1n);
    });
  }
});

// RVARS = (T, unread, 0.79, 0.21), RPROPS of two, the seventh argument -7.
// The arguments by the routine's kind of arguments.
function outsideCall(c, positions, unread) {
  const [temperature, fraction, result] = positions;
  const kind = kindOf.get(c.routine);
  const state = [["RVARS", [c.temperatureK, unread, 0.79, 0.21]], ["NSPEC", [c.nspec]]];
  const args = {
    molecular_weights: [["UNUSED1", null], ["UNUSED2", null], ["RPROPS", [untouched, untouched]],
                        ["NSPEC", [c.nspec]], ["UNUSED5", null]],
    mean_molecular_weight: [...state, ["RPROPS", [untouched, untouched]], ["UNUSED4", null],
                            ["IXPTR", [fraction]]],
    mixture: [...state, ["RPROPS", [untouched, untouched]], ["UNUSED4", null],
              ["IVPTR", [temperature, 2n, fraction]]],
  }[kind];
  if (!args) throw new Error(`${c.routine}: no routine of the table's kinds`);
  args.push(["IPPTR", [result]], ["IFLAG", [-7n]]);
  return host.call(c.routine, args);
}

function checkOutside(c, positions, unread = untouched) {
  const { changed, words } = outsideCall(c, positions, unread);
  const flag = kindOf.get(c.routine) === "mean_molecular_weight" ? ["IFLAG(1)"] : [];
  assert.equal(words.IFLAG[0], flag.length > 0 ? 1n : -7n);
  if (c.stores === "nothing") {
    assert.deepEqual(changed, flag);
    return;
  }
  const result = Number(positions[2]);
  assert.deepEqual(changed, [`RPROPS(${result})`, ...flag]);
  const stored = words.RPROPS[result - 1];
  if (c.stores === "zero") assert.ok(Object.is(stored, 0), `${stored}`);
  else assert.ok(Number.isNaN(stored), `${stored}`);
}

describe("outside the contract", () => {
  const { cases, noElement, placeholder } = outsideContractCases();
  const routines = new Set(cases.map((c) => c.routine));
  test("has cases for every routine", () => assert.deepEqual([...routines].sort(),
                                                             [...kindOf.keys()].sort()));
  for (const c of cases) {
    const positions = [c.temperaturePosition, c.fractionPosition, c.resultPosition];
    test(c.name, () => {
      if (!positions.includes(placeholder)) {
        checkOutside(c, positions);
        return;
      }
      for (const value of noElement) {
        checkOutside(c, positions.map((p) => (p === placeholder ? value : p)));
      }
    });
  }
});

// Where the positions lead, as the native positions tests lay them out.
describe("positions", () => {
  for (const routine of routinesOfKind("mixture")) {
    test(`${routine} reads T at 5 and the fractions from 7, skipping 6`, () => {
      const reference = callMixture(routine, 300.0, 0.79, 0.21);
      const { changed, words } = host.call(routine, [
        ["RVARS", [untouched, untouched, untouched, untouched, 300.0, NaN, 0.79, 0.21,
                   untouched, untouched]],
        ["NSPEC", [2n]], ["RPROPS", Array(8).fill(untouched)], ["UNUSED4", null],
        ["IVPTR", [5n, 6n, 7n]], ["IPPTR", [5n]], ["UNUSED7", null],
      ]);
      assert.deepEqual(changed, ["RPROPS(5)"]);
      assert.ok(sameBits(words.RPROPS[4], reference));
    });

    test(`${routine} with one array as state and result overwrites T`, () => {
      const reference = callMixture(routine, 300.0, 0.79, 0.21);
      const { changed, words } = host.call(routine, [
        ["SHARED", [300.0, untouched, 0.79, 0.21]], ["NSPEC", [2n]], ["RPROPS", "SHARED"],
        ["UNUSED4", null], ["IVPTR", [1n, 2n, 3n]], ["IPPTR", [1n]], ["UNUSED7", null],
      ]);
      assert.deepEqual(changed, ["SHARED(1)"]);
      assert.ok(sameBits(words.SHARED[0], reference));
    });
  }
});

// On wasm32 an address wraps at 2^32 bytes: position 1 + 2^29 would name
// element 1 again, and 1 + 2^29 + 1 element 2.  A position whose element
// would lie past the end of the address space names no element: the call
// stores nothing, as for a position below 1, and reads nothing through it.
// RVARS(2) holds a number here: a wrapped read of it would show in a result.
describe("positions that no array can hold", () => {
  // The outside-contract table has the 64-bit machine's; these are wasm32's.
  const beyond = [1n + 2n ** 29n, 2n + 2n ** 29n, 1n + 2n ** 31n, 1n + 2n ** 32n];
  const uses = {
    molecular_weights: ["result"],
    mean_molecular_weight: ["fraction", "result"],
    mixture: ["temperature", "fraction", "result"],
  };
  for (const [routine, kind] of kindOf) {
    for (const which of uses[kind]) {
      test(`${routine}: a ${which} position past the address space stores nothing`, () => {
        const c = { routine, nspec: 2n, temperatureK: 300.0, stores: "nothing" };
        for (const value of beyond) {
          const chosen = { temperature: 1n, fraction: 3n, result: 1n, [which]: value };
          if (kind === "mean_molecular_weight" && which !== "fraction") chosen.fraction = 3n;
          checkOutside(c, [chosen.temperature, chosen.fraction, chosen.result], 1000.0);
        }
      });
    }
  }
});
