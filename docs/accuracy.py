#!/usr/bin/env python3
"""Prints the README's accuracy tables: what kt38if-table returns for pure
nitrogen, pure oxygen and air against published reference values, and the
enthalpy routine's product form against the integral of the same
heat-capacity polynomial (the integral is computed here, not by the library).

    docs/accuracy.py [PATH_TO_KT38IF_TABLE]
"""
import subprocess
import sys

from species_constants import heat_capacity_coefficients

TABLE = sys.argv[1] if len(sys.argv) > 1 else "build/linux/bin/kt38if-table"
FRACTIONS = {"N2": "1,0", "O2": "0,1", "air": "0.79,0.21"}

# Ideal-gas heat capacity, J/(mol K), JANAF tables.
CP_REFERENCE = {
    "N2": {300: 29.12, 400: 29.25, 500: 29.58, 600: 30.11, 1000: 32.70},
    "O2": {300: 29.39, 400: 30.11, 500: 31.09, 600: 32.09, 1000: 34.87},
}
# Dilute-gas viscosity, micro-Pa s, CRC Handbook.
MU_REFERENCE = {
    "N2": {200: 12.9, 300: 17.9, 400: 22.2, 500: 26.1, 600: 29.6},
    "O2": {200: 14.6, 300: 20.8, 400: 26.1, 500: 30.8, 600: 35.1},
    "air": {300: 18.5},
}
# The library's heat-capacity coefficients (a, b, c, d), J/(mol K), for the
# integral, read from the library's source.
CP_COEFFICIENTS = heat_capacity_coefficients()
REFERENCE_K = 273.15


def library_row(species, temperature_k):
    """(M, h, cp, mu) from the table program for one temperature."""
    out = subprocess.run(
        [TABLE, "--csv", "--x", FRACTIONS[species], "--from", str(temperature_k),
         "--to", str(temperature_k)],
        check=True, capture_output=True, text=True).stdout.strip().split("\n")
    return [float(v) for v in out[1].split(",")[1:]]


def integral_kj_per_mol(species, temperature_k):
    a, b, c, d = CP_COEFFICIENTS[species]
    antiderivative = lambda t: a * t + b * t**2 / 2 + c * t**3 / 3 + d * t**4 / 4
    return (antiderivative(temperature_k) - antiderivative(REFERENCE_K)) / 1000


def deviation(value, reference):
    return f"{100 * (value - reference) / reference:+.1f} %"


def print_table(title, reference_name, rows):
    """rows: (species, T, library value, reference value, digits)."""
    print(f"{title}\n")
    print(f"| species | T [K] | library | {reference_name} | deviation |")
    print("|---|---|---|---|---|")
    for species, t, value, reference, digits in rows:
        print(f"| {species} | {t} | {value:.{digits}f} | {reference:.{digits}f} | "
              f"{deviation(value, reference)} |")
    print()


print_table("Heat capacity, J/(mol·K):", "JANAF",
            [(species, t, library_row(species, t)[2] * 1000, reference, 2)
             for species, points in CP_REFERENCE.items() for t, reference in points.items()])
print_table("Viscosity, µPa·s:", "CRC",
            [(species, t, library_row(species, t)[3] * 1e6, reference, 1)
             for species, points in MU_REFERENCE.items() for t, reference in points.items()])
print_table("Enthalpy from 273.15 K, kJ/mol: the library's cp(T)·(T − 273.15) against ∫cp dT:",
            "integral",
            [(species, t, library_row(species, t)[1], integral_kj_per_mol(species, t), 4)
             for species in CP_COEFFICIENTS for t in (300, 500, 1000)])
