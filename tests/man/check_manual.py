#!/usr/bin/env python3
"""The manual page of kt38if-table against its --help: the same options, in
the same order, with the same argument names, and the same exit statuses.
    check_manual.py TABLE_PROGRAM MANUAL_PAGE"""

import re
import subprocess
import sys


def from_help(text):
    options = re.findall(r"^  (--[a-z]+)(?: ([A-Z0-9,]+))?", text, re.MULTILINE)
    statuses = re.findall(r"(\d) [a-z]", text.partition("Exit status:")[2])
    return [(name, argument or None) for name, argument in options], statuses


def from_manual(text):
    def section(name):
        return text.partition(f".SH {name}\n")[2].partition("\n.SH ")[0]

    options = []
    for line in re.findall(r"^\.TP\n(.*)$", section("OPTIONS"), re.MULTILINE):
        words = re.findall(r'"[^"]*"|\S+', line)[1:]
        name = words[0].replace("\\-", "-")
        argument = words[1].strip('" ') if line.startswith(".BI") else None
        options.append((name, argument))
    statuses = re.findall(r"^\.TP\n\.B (\d)$", section("EXIT STATUS"), re.MULTILINE)
    return options, statuses


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    help_text = subprocess.run([sys.argv[1], "--help"], check=True, capture_output=True,
                               text=True).stdout
    with open(sys.argv[2], encoding="utf-8") as page:
        manual = page.read()
    wanted, found = from_help(help_text), from_manual(manual)
    if not wanted[0] or wanted != found:
        sys.exit(f"--help lists {wanted}, the manual page {found}")
    print(f"the manual page lists the {len(wanted[0])} options and {len(wanted[1])} exit "
          "statuses of --help")


if __name__ == "__main__":
    main()
