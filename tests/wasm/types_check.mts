// What the package's declarations say of its calls, checked by tsc --strict
// (npm_install.test.mjs) against the installed package: each result typed
// by the arguments, and each wrong call refused where it is written.
import { initSync, load, ROUTINES, sha256Plain, type Kt38if } from "kt38if";

const kt38if: Kt38if = await load();
const { viscosity, enthalpy, heatCapacity, meanMolecularWeight, molecularWeights } = kt38if;
const air = [0.79, 0.21];
const T = Float64Array.of(300, 400);

const numbers: number[] = [
  viscosity(300, [0.79, 0.21]),
  viscosity(300, air),
  meanMolecularWeight([0.5, 0.5]),
  heatCapacity(300, [0.79, 0.21] as const),
];
const arrays: Float64Array<ArrayBuffer>[] = [
  viscosity(T, air),
  viscosity([300, 400], [0.79, 0.21]),
  viscosity(300, [[0.79, 0.21], [0.5, 0.5]]),
  enthalpy(new Float32Array(2), Float64Array.of(0.79, 0.21)),
  meanMolecularWeight([[1, 0]]),
  meanMolecularWeight(new Float64Array(4)),
  molecularWeights(),
];
// A result of its own is a BufferSource, as a view of any buffer is not.
const source: BufferSource = viscosity(T, air);
const value: number = viscosity(T, air)[1];
const memory: WebAssembly.Memory = kt38if.raw.memory;
kt38if.raw.KT38IF_PUGVISC(0, 0, 0, 0, 0, 0, 0);
const name: string = ROUTINES[0].name;
const digest: string = sha256Plain(new Uint8Array(0));
const again: Kt38if = initSync(new Uint8Array(0));
const fromUrl: Promise<Kt38if> = load(new URL("https://example.org/kt38if.wasm"));

// @ts-expect-error one number is no pair
viscosity(300, [0.79]);
// @ts-expect-error three numbers are no pair
heatCapacity(300, [0.7, 0.2, 0.1]);
// @ts-expect-error one number is no pair with an array of temperatures either
viscosity(T, [0.79]);
// @ts-expect-error a pair of one number is no pair
viscosity(300, [[0.79]]);
// @ts-expect-error a string is no temperature
enthalpy("300", air);
// @ts-expect-error a BigInt is no temperature
enthalpy(300n, air);
// @ts-expect-error BigInts are no fractions
meanMolecularWeight(new BigInt64Array(2));
// @ts-expect-error an array of results is no number
const notANumber: number = viscosity(T, air);
// @ts-expect-error one result is no array
const notAnArray: Float64Array = viscosity(300, air);
// @ts-expect-error the raw routines take seven addresses
kt38if.raw.KT38IF_PUGVISC(0, 0);
// @ts-expect-error a number is no source
load(42);
// @ts-expect-error nor is a boolean
initSync(true);
// @ts-expect-error no routine of this name
kt38if.conductivity(300, air);

export { numbers, arrays, source, value, memory, name, digest, again, fromUrl, notANumber, notAnArray };
