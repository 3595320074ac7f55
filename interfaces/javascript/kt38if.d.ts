// Types of the kt38if package (kt38if.js).  Units: temperature K, molecular
// weight g/mol, enthalpy kJ/mol (from 273.15 K), heat capacity kJ/(mol*K),
// viscosity Pa*s.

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
export interface RawRoutines {
  readonly KT38IF_PUMOLWTS: RawRoutine;
  readonly KT38IF_PUAVMOLW: RawRoutine;
  readonly KT38IF_PUGENTHM: RawRoutine;
  readonly KT38IF_PUGHCAPMCV: RawRoutine;
  readonly KT38IF_PUGVISC: RawRoutine;
  /** The module's memory, which addresses index; grow it for more room. */
  readonly memory: WebAssembly.Memory;
  /** The first byte a host may use for its arguments (8-byte aligned). */
  readonly hostBase: number;
}

export interface Kt38if {
  /** The species' molecular weights [g/mol]: Float64Array [28, 32]. */
  molecularWeights(): Float64Array;
  /** Mean molecular weight [g/mol]: a number for one pair, else one per pair. */
  meanMolecularWeight(x: MoleFractions): number | Float64Array;
  /**
   * Molar enthalpy from 273.15 K [kJ/mol]: a number for a number T and one
   * pair, else a Float64Array.  T and the pairs pair up one to one, or one
   * of them is a single value used for every result.
   * @throws {TypeError} T is not a number or a Float64Array, or x is not
   *   an array of numbers or a Float64Array.
   * @throws {RangeError} x is no pair or has an odd length, or the counts
   *   of T and of the pairs differ and neither is one.
   */
  enthalpy(t: number, x: readonly [number, number]): number;
  enthalpy(t: Temperatures, x: MoleFractions): number | Float64Array;
  /** Molar heat capacity [kJ/(mol*K)]; arguments and errors as enthalpy(). */
  heatCapacity(t: number, x: readonly [number, number]): number;
  heatCapacity(t: Temperatures, x: MoleFractions): number | Float64Array;
  /** Viscosity [Pa*s]; arguments and errors as enthalpy(). */
  viscosity(t: number, x: readonly [number, number]): number;
  viscosity(t: Temperatures, x: MoleFractions): number | Float64Array;
  /** The five routines as the module exports them. */
  readonly raw: RawRoutines;
}

/**
 * Loads the package's kt38if.wasm (or the one at `url`), checks that it is
 * the module the package was built with, and resolves to its routines.
 * Rejects with an Error naming the file when it cannot be read, is not this
 * package's module, or is no WebAssembly module.
 */
export function load(url?: string | URL): Promise<Kt38if>;
