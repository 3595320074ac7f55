"""Runs kt38if-table on Linux and under Wine with the same arguments and
compares the CSV: every column must agree exactly, except viscosity, which
may differ in the last place because each platform brings its own power
function (glibc's on Linux, the Universal C Runtime's on Windows)."""
import argparse
import struct
import subprocess
import sys

VISCOSITY_ULPS = 2


def ordered(value):
    """Maps a double to an integer whose distance counts units in the last place."""
    bits = struct.unpack("<q", struct.pack("<d", value))[0]
    return bits if bits >= 0 else -(bits & 0x7FFFFFFFFFFFFFFF)


def table(command):
    result = subprocess.run(command, capture_output=True, check=False)
    if result.returncode != 0:
        sys.exit(f"{command[0]} exited {result.returncode}: {result.stderr.decode(errors='replace')}")
    return result.stdout.decode().split("\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--linux", required=True)
    parser.add_argument("--windows", required=True)
    parser.add_argument("--emulator", required=True, help="command parts separated by |")
    parser.add_argument("--arguments", required=True, help="table arguments separated by |")
    options = parser.parse_args()
    arguments = ["--csv"] + options.arguments.split("|")

    linux = table([options.linux] + arguments)
    windows = table(options.emulator.split("|") + [options.windows] + arguments)
    if len(linux) != len(windows):
        sys.exit(f"row counts differ: Linux {len(linux)}, Windows {len(windows)}")
    if linux[0] != "T_K,M_g_per_mol,h_kJ_per_mol,cp_kJ_per_mol_K,mu_Pa_s" or linux[0] != windows[0]:
        sys.exit(f"headers differ: {linux[0]!r} / {windows[0]!r}")

    worst = 0
    differing = 0
    for number, (lin, win) in enumerate(zip(linux[1:], windows[1:]), start=2):
        lin_fields, win_fields = lin.split(","), win.split(",")
        if lin_fields[:4] != win_fields[:4]:
            sys.exit(f"line {number} differs: Linux {lin!r}, Windows {win!r}")
        if lin_fields[4:] or win_fields[4:]:
            distance = abs(ordered(float(lin_fields[4])) - ordered(float(win_fields[4])))
            worst = max(worst, distance)
            differing += distance != 0
            if distance > VISCOSITY_ULPS:
                sys.exit(f"line {number}: viscosity {distance} ulps apart: {lin!r} / {win!r}")
    print(f"{len(linux) - 2} rows agree; {differing} viscosity values differ, "
          f"by at most {worst} ulps")


main()
