#!/usr/bin/env python3
"""The heat-capacity coefficients as src/species/tables.h holds them, for the
documentation scripts, which integrate the same polynomial; read from the
source so that they are written once.

    docs/species_constants.py            # prints the coefficients
    docs/species_constants.py gnuplot    # prints the gnuplot integral of air
"""
import re
import sys
from pathlib import Path

TABLES = Path(__file__).resolve().parent.parent / "src" / "species" / "tables.h"
SPECIES = ("N2", "O2")  # species 1 and 2


def heat_capacity_coefficients():
    """{"N2": (a, b, c, d), "O2": (a, b, c, d)}, J/(mol K), T in kelvin."""
    text = TABLES.read_text()
    block = re.search(r"CPCOEF\[kSpeciesCount\]\s*=\s*\{(.*?)\};", text, re.S)
    if block is None:
        sys.exit(f"no CPCOEF table in {TABLES}")
    rows = re.findall(r"\{([^{}]*)\}", block.group(1))
    coefficients = [tuple(float(v) for v in row.split(",")) for row in rows]
    if len(coefficients) != len(SPECIES) or any(len(row) != 4 for row in coefficients):
        sys.exit(f"unexpected CPCOEF table in {TABLES}: {rows}")
    return dict(zip(SPECIES, coefficients))


def main():
    coefficients = heat_capacity_coefficients()
    if sys.argv[1:] == ["gnuplot"]:
        n2 = ", ".join(repr(v) for v in coefficients["N2"])
        o2 = ", ".join(repr(v) for v in coefficients["O2"])
        print(f"air_integral(t) = 0.79*I(t, {n2}) + 0.21*I(t, {o2})")
    else:
        for species, row in coefficients.items():
            print(species, *row)


if __name__ == "__main__":
    main()
