"""The same-bits check of a kt38if library, from the command line:

    python3 -m kt38if.same_bits [LIBRARY]

It calls every routine of the library (LIBRARY, else the one Library()
finds) over one fixed set of states (EXPECTED_RESULTS results), formed from IEEE
multiplications and integer steps only, so that every platform forms the
same states, and prints the FNV-1a digest of the results' bits, every NaN
counted as the quiet NaN 0x7ff8000000000000 (a NaN's sign and payload are
the processor's).  Every platform the project tests gives EXPECTED_DIGEST;
the exit status is 0 when the digest is that one, 1 when it is not, 2 when
no library loads.  The project's own suites form the same states in C++ and
JavaScript and are held to the same digest.
"""

import sys

import numpy as np

from . import Library
from ._routines import ROUTINES, SAME_BITS_DIGEST as EXPECTED_DIGEST, \
    SAME_BITS_RESULTS as EXPECTED_RESULTS

_MASK = (1 << 64) - 1


def _mt19937_64(seed):
    """The 64-bit Mersenne Twister (as C++'s std::mt19937_64): a function
    giving its next output."""
    size, shift = 312, 156
    state = [seed & _MASK]
    for i in range(1, size):
        previous = state[-1]
        state.append((6364136223846793005 * (previous ^ (previous >> 62)) + i) & _MASK)
    index = size

    def next_output():
        nonlocal index
        if index >= size:
            for i in range(size):
                x = (state[i] & 0xFFFFFFFF80000000) | (state[(i + 1) % size] & 0x7FFFFFFF)
                state[i] = state[(i + shift) % size] ^ (x >> 1) ^ (0xB5026F5AA96619E9 if x & 1 else 0)
            index = 0
        y = state[index]
        index += 1
        y ^= (y >> 29) & 0x5555555555555555
        y ^= (y << 17) & 0x71D67FFFEDA60000
        y ^= (y << 37) & 0xFFF7EEE000000000
        y ^= y >> 43
        return y & _MASK

    return next_output


def fixed_states():
    """The fixed states as arrays: temperatures (K) and pairs of fractions."""
    temperatures, fractions = [], []
    # 0.25 K to 10^6 K at 2,000 points a decade, and the same magnitudes
    # below zero, for air and each pure species.
    ratio = 1.001151955538169
    for pair in ((0.79, 0.21), (1.0, 0.0), (0.0, 1.0)):
        temperature_k = 0.25
        while temperature_k <= 1e6:
            temperatures += [temperature_k, -temperature_k]
            fractions += [pair, pair]
            temperature_k *= ratio
    # Compositions in -0.5 .. 1.5 at 1 K to 3001 K from one fixed generator.
    generator = _mt19937_64(0x6469676573740A)

    def unit():
        return float(generator() >> 11) * 2.0**-53

    for _ in range(20000):
        temperature_k = 1.0 + 3000.0 * unit()
        x1 = 2.0 * unit() - 0.5
        x2 = 2.0 * unit() - 0.5
        temperatures.append(temperature_k)
        fractions.append((x1, x2))
    return np.array(temperatures), np.array(fractions)


def result_bits(library):
    """The bits of every result, as the digest takes them: the molecular
    weights, then for each state the other routines' results in the order
    of the routine table."""
    temperature_k, x = fixed_states()
    head, columns = None, []
    for _, kind, method in ROUTINES:
        routine = getattr(library, method)
        if kind == "molecular_weights":
            head = np.asarray(routine(), dtype=np.float64)
        elif kind == "mean_molecular_weight":
            columns.append(np.asarray(routine(x), dtype=np.float64))
        else:
            columns.append(np.asarray(routine(temperature_k, x), dtype=np.float64))
    values = np.concatenate([head, np.column_stack(columns).ravel()])
    bits = values.view(np.uint64).copy()
    bits[np.isnan(values)] = 0x7FF8000000000000
    return bits


def digest(bits):
    """FNV-1a over the bits' bytes, least significant byte first."""
    value = 0xCBF29CE484222325
    for byte in bits.astype("<u8").tobytes():
        value = ((value ^ byte) * 0x100000001B3) & _MASK
    return value


def main(arguments=None):
    arguments = sys.argv[1:] if arguments is None else arguments
    if len(arguments) > 1 or arguments[:1] in (["-h"], ["--help"]):
        print("usage: python3 -m kt38if.same_bits [LIBRARY]", file=sys.stderr)
        return 2
    try:
        library = Library(arguments[0]) if arguments else Library()
    except OSError as error:
        print(f"kt38if.same_bits: {error}", file=sys.stderr)
        return 2
    bits = result_bits(library)
    found = digest(bits)
    same = found == EXPECTED_DIGEST and bits.size == EXPECTED_RESULTS
    verdict = "the same bits" if same else (
        f"NOT the same bits: every tested platform gives {EXPECTED_DIGEST:#018x} over "
        f"{EXPECTED_RESULTS} results")
    print(f"{library.path}: digest {found:#018x} over {bits.size} results, {verdict}")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
