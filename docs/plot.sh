#!/usr/bin/env bash
# Draws the README's chart: cp, h and mu of air from 100 K to 1500 K as the
# library returns them (through kt38if-table), with pure nitrogen and oxygen,
# the published reference points and, for the enthalpy, the integral of the
# same heat-capacity polynomial.  Needs gnuplot (Debian: gnuplot-nox).
#   docs/plot.sh [OUTPUT_SVG] [KT38IF_TABLE]
set -euo pipefail
out=${1:-docs/air-properties.svg}
table=${2:-build/linux/bin/kt38if-table}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

range=(--from 100 --to 1500 --step 10)
"$table" --csv "${range[@]}" >"$work/air.csv"
"$table" --csv --x 1,0 "${range[@]}" >"$work/n2.csv"
"$table" --csv --x 0,1 "${range[@]}" >"$work/o2.csv"

# Reference points: T,N2,O2.  Heat capacity J/(mol K), JANAF tables;
# viscosity micro-Pa s, CRC Handbook.
cat >"$work/cp_reference.dat" <<'DATA'
300,29.12,29.39
400,29.25,30.11
500,29.58,31.09
600,30.11,32.09
1000,32.70,34.87
DATA
cat >"$work/mu_reference.dat" <<'DATA'
200,12.9,14.6
300,17.9,20.8
400,22.2,26.1
500,26.1,30.8
600,29.6,35.1
DATA
echo "300,18.5" >"$work/air_mu_reference.dat"

# From a file, gnuplot stops with a non-zero status at the first error.
cat >"$work/chart.gp" <<PLOT
set encoding utf8
set terminal svg size 800,1050 dynamic noenhanced font "sans,12" background "white"
set output "$out"
set datafile separator ","
set xrange [100:1500]
set grid
set key left top opaque
set xlabel "T [K]"
set multiplot layout 3,1 title "kt38if: air (x₁ = 0.79, x₂ = 0.21) with pure N₂ and O₂"

set ylabel "cₚ [J/(mol·K)]"
plot "$work/air.csv" skip 1 using 1:(\$4*1000) with lines lw 2 lc rgb "#1f77b4" title "air", \
     "$work/n2.csv" skip 1 using 1:(\$4*1000) with lines dt 2 lc rgb "#2ca02c" title "N₂", \
     "$work/o2.csv" skip 1 using 1:(\$4*1000) with lines dt 2 lc rgb "#d62728" title "O₂", \
     "$work/cp_reference.dat" using 1:2 with points pt 7 lc rgb "#2ca02c" title "N₂, JANAF", \
     "$work/cp_reference.dat" using 1:3 with points pt 5 lc rgb "#d62728" title "O₂, JANAF"

# The integral of the same polynomial from 273.15 K, J/mol -> kJ/mol.
F(t, a, b, c, d) = a*t + b*t**2/2 + c*t**3/3 + d*t**4/4
I(t, a, b, c, d) = (F(t, a, b, c, d) - F(273.15, a, b, c, d)) / 1000
$("$(dirname "$0")/species_constants.py" gnuplot)
set ylabel "h [kJ/mol] from 273.15 K"
set samples 300
plot "$work/air.csv" skip 1 using 1:3 with lines lw 2 lc rgb "#1f77b4" title "air, library: cₚ(T)·(T - 273.15)", \
     air_integral(x) with lines dt 3 lw 2 lc rgb "#ff7f0e" title "air, integral of cₚ from 273.15 K"

set ylabel "μ [µPa·s]"
set yrange [0:80]
plot "$work/air.csv" skip 1 using 1:(\$5*1e6) with lines lw 2 lc rgb "#1f77b4" title "air", \
     "$work/n2.csv" skip 1 using 1:(\$5*1e6) with lines dt 2 lc rgb "#2ca02c" title "N₂", \
     "$work/o2.csv" skip 1 using 1:(\$5*1e6) with lines dt 2 lc rgb "#d62728" title "O₂", \
     "$work/mu_reference.dat" using 1:2 with points pt 7 lc rgb "#2ca02c" title "N₂, CRC", \
     "$work/mu_reference.dat" using 1:3 with points pt 5 lc rgb "#d62728" title "O₂, CRC", \
     "$work/air_mu_reference.dat" using 1:2 with points pt 9 ps 1.5 lc rgb "#1f77b4" title "air, CRC"
unset multiplot
PLOT
gnuplot "$work/chart.gp"
echo "wrote $out"
