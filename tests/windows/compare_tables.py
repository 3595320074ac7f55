"""Runs kt38if-table on Linux and under Wine with the same arguments and
compares the CSV byte for byte: every column, viscosity included, must be the
same text, since both builds compute the same bits."""
import argparse
import subprocess
import sys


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
    if linux[0] != "T_K,M_g_per_mol,h_kJ_per_mol,cp_kJ_per_mol_K,mu_Pa_s":
        sys.exit(f"unexpected header {linux[0]!r}")
    for number, (lin, win) in enumerate(zip(linux, windows), start=1):
        if lin != win:
            sys.exit(f"line {number} differs: Linux {lin!r}, Windows {win!r}")
    print(f"{len(linux) - 2} rows identical")


main()
