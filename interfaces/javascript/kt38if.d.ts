// Types of the kt38if package (kt38if.js).  Units: temperature K, molecular
// weight g/mol, enthalpy kJ/mol (from 273.15 K), heat capacity kJ/(mol*K),
// viscosity Pa*s.  The routines and their methods are declared in
// routines.d.ts, which the build writes from the routine table.
import type { Methods, RawRoutinesByName } from "./routines.js";

export type { Routine } from "./routines.js";

/** Temperatures in K: one number, or one per result. */
export type Temperatures = number | Float64Array;

/**
 * Mole fractions (species 1 with nitrogen's constants, species 2 oxygen's):
 * one pair, as an array of two numbers or a Float64Array of two, or a flat
 * Float64Array of pairs, one pair per result.  Used as given: never
 * normalised.
 */
export type MoleFractions = readonly [number, number] | readonly number[] | Float64Array;

/** A routine of the module: seven byte addresses into `memory`. */
export type RawRoutine = (
  a1: number, a2: number, a3: number, a4: number, a5: number, a6: number, a7: number,
) => void;

/** The module's own exports, for hosts that lay out their arguments themselves. */
export interface RawRoutines extends RawRoutinesByName {
  /** The module's memory, which addresses index; grow it for more room. */
  readonly memory: WebAssembly.Memory;
  /** The first byte a host may use for its arguments (8-byte aligned). */
  readonly hostBase: number;
}

export interface Kt38if extends Methods {
  /** The routines as the module exports them. */
  readonly raw: RawRoutines;
}

/**
 * Loads the package's kt38if.wasm (or the one at `url`), checks that it is
 * the module the package was built with, and resolves to its routines.
 * Rejects with an Error naming the file when it cannot be read, is not this
 * package's module, or is no WebAssembly module.
 */
export function load(url?: string | URL): Promise<Kt38if>;
