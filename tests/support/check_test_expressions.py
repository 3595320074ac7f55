#!/usr/bin/env python3
"""Refuses a test's expected output written with a ";" in it: CMake takes
PASS_REGULAR_EXPRESSION and FAIL_REGULAR_EXPRESSION as lists, so a ";"
splits the expression into alternatives, any one of which passes (match a
";" with "." instead).  Reads every CMakeLists.txt and .cmake file of the
tree under SOURCE_DIR but the build folder.
    check_test_expressions.py SOURCE_DIR
"""

import re
import sys
from pathlib import Path

# The property, then its value up to the closing quote (\" and \\ inside).
PROPERTY = re.compile(r'\b(?:PASS|FAIL)_REGULAR_EXPRESSION\s+"((?:[^"\\]|\\.)*)"')


def findings(source):
    found = []
    for path in sorted([*source.rglob("CMakeLists.txt"), *source.rglob("*.cmake")]):
        relative = path.relative_to(source)
        if relative.parts[0] in ("build", ".git"):
            continue
        text = path.read_text(encoding="utf-8")
        for match in PROPERTY.finditer(text):
            if ";" in match.group(1):
                line = text.count("\n", 0, match.start()) + 1
                found.append(f"{relative}:{line}: a ';' in {match.group(0)[:60]}...")
    return found


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    found = findings(Path(sys.argv[1]))
    for finding in found:
        print(finding)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
