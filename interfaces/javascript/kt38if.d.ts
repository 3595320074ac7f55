// Types of the kt38if package, both entries (kt38if.js and kt38if_node.js).
// Units: temperature K, molecular weight g/mol, enthalpy kJ/mol (from
// 273.15 K), heat capacity kJ/(mol*K), viscosity Pa*s.  The routines and
// their functions are declared in routines.d.ts, which the build writes from
// the routine table.
import type { Methods, RawRoutinesByName } from "./routines.js";

export type { Routine } from "./routines.js";
export { ROUTINES } from "./routines.js";

/** One pair of mole fractions: species 1 (nitrogen's constants), species 2 (oxygen's). */
export type Pair = readonly [number, number];

/**
 * Temperatures in K, one per result: an array of numbers or any typed array
 * of numbers, from any realm.
 */
export type Temperatures = ArrayLike<number>;

/** The typed arrays of numbers (not of BigInts). */
export type NumberTypedArray =
  | Float64Array | Float32Array | Int8Array | Uint8Array | Uint8ClampedArray
  | Int16Array | Uint16Array | Int32Array | Uint32Array;

/**
 * Pairs of mole fractions, one pair per result: a flat typed array
 * (x1, x2, x1, x2, ...) or an array of pairs.  Used as given: never
 * normalised.
 */
export type MoleFractionPairs = NumberTypedArray | ArrayLike<Pair>;

/**
 * A pair as a caller may hold it: an array literal of two numbers, or an
 * array of numbers (number[]) whose length is checked when it is called.
 * A literal of any other length is refused here already.
 */
export type PairOf<X extends readonly number[]> =
  number extends X["length"] ? X : X extends Pair ? X : Pair;

/** An array of results: a Float64Array over an ArrayBuffer of its own. */
export type Results = ReturnType<Float64Array["slice"]>;

/** A routine of the module: seven byte addresses into `memory`. */
export type RawRoutine = (
  a1: number, a2: number, a3: number, a4: number, a5: number, a6: number, a7: number,
) => void;

/** The module's own exports, for hosts that lay out their arguments themselves. */
export interface RawRoutines extends RawRoutinesByName {
  /**
   * The memory that addresses index: an instance's of its own, which the
   * functions never touch.  Grow it for more room.
   */
  readonly memory: WebAssembly.Memory;
  /** The first byte a host may use for its arguments (8-byte aligned). */
  readonly hostBase: number;
}

/** The loaded routines: functions that need no `this`, and the raw exports. */
export interface Kt38if extends Methods {
  /** The routines as the module exports them. */
  readonly raw: RawRoutines;
}

/** What a fetch() gives, as load() reads it. */
export interface ResponseLike {
  readonly ok: boolean;
  readonly status: number;
  readonly url: string;
  readonly headers: { get(name: string): string | null };
  arrayBuffer(): Promise<ArrayBuffer>;
  clone(): ResponseLike;
}

/** The module's bytes: an ArrayBuffer, a SharedArrayBuffer or a view of one. */
export type ModuleBytes = ArrayBufferLike | ArrayBufferView;

/**
 * A compiled module.  (The DOM library's WebAssembly.Module has no members,
 * so any value but null would do for it; `object` keeps numbers out.)
 */
export type CompiledModule = WebAssembly.Module & object;

/**
 * Where load() finds the module: a URL; a string (in Node a path, relative
 * to the working directory, unless it starts with a URL's scheme; elsewhere
 * a URL relative to the document); the module's bytes; a Response; or a
 * compiled WebAssembly.Module.
 */
export type ModuleSource = string | URL | ModuleBytes | ResponseLike | CompiledModule;

/**
 * Loads the package's kt38if.wasm (or the module `source` names or holds),
 * checks that its bytes are the ones the package was built with (a compiled
 * module: that it has the routines), and resolves to its routines.  The
 * same source, or any with the package's bytes, resolves to the same
 * object.  Rejects with an Error naming the source when it cannot be read,
 * is not this package's module, or is no WebAssembly module.
 */
export function load(source?: ModuleSource): Promise<Kt38if>;

/**
 * load() for the module's bytes or a compiled module, at once: for workers
 * and Node (a page's main thread may not compile this module synchronously).
 * Throws what load() rejects with.
 */
export function initSync(source: ModuleBytes | CompiledModule): Kt38if;

/** The SHA-256 of the bytes, in lower-case hex, computed in plain JavaScript. */
export function sha256Plain(bytes: ModuleBytes): string;
