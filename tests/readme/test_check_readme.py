"""The README check's own rules, each on a small README that breaks it:
a fenced block of any language without a marker, a marker with text before
its block, a printed value that differs from its "prints" comment in the
last digits, and a shell block whose failing command comes before its
output."""

import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))
import check_readme  # noqa: E402  (beside this file)

FENCE = "```"


def readme(tmp_path, text):
    path = tmp_path / "README.md"
    path.write_text(text.replace("'''", FENCE))
    return path


UNMARKED = [f"'''{language}\nx\n'''\n" for language in
            ("c", "cpp", "fortran", "python", "cmake", "sh", "bash", "powershell")]


@pytest.mark.parametrize("text, complaint", [
    *[(block, "block without a marker") for block in UNMARKED],
    ("<!-- example: shell -->\nSee below.\n'''sh\necho 1\n'''\n", "not right above a block"),
    ("<!-- example: shell -->\n\n'''sh\necho 1\n'''\n", "not right above a block"),
    ("<!-- not run: -->\n'''sh\nrm -rf /\n'''\n", "without its reason"),
    ("<!-- example: other -->\n'''sh\necho 1\n'''\n", "unknown example"),
    ("'''\nplain output\n'''\n", "lacks the examples"),
    ("<!-- example: shell -->\n", "not above a block"),
])
def test_a_readme_that_breaks_a_rule_fails(tmp_path, text, complaint):
    with pytest.raises(SystemExit) as refused:
        check_readme.blocks(readme(tmp_path, text), ("shell",))
    assert complaint in str(refused.value)


def run_shell_example(tmp_path, text):
    """As the check runs a shell example: its text under bash, its last line
    against its "prints" comment."""
    (_, body), = check_readme.blocks(readme(tmp_path, text), ("shell",)).values()
    check_readme.expect("shell", check_readme.run(body, tmp_path, shell=True),
                        check_readme.printed_value(body))


@pytest.mark.parametrize("body", [
    "echo 2.6232594e-05  # prints 2.6232594634871354e-05",
    "echo 2.6232594634871354e-05  # prints 2.6232594e-05",
    "echo 2.6232594634871354E-05  # prints 2.6232594634871354e-05",
    "false; echo 1.5  # prints 1.5",
    "false | cat; echo 1.5  # prints 1.5",
    "echo ' 1.5'  # prints 1.5",
])
def test_a_shell_example_that_does_not_print_its_value_fails(tmp_path, body):
    with pytest.raises(SystemExit):
        run_shell_example(tmp_path, f"<!-- example: shell -->\n'''sh\n{body}\n'''\n")


def test_marked_blocks_pass(tmp_path, capsys):
    """A not-run block, a plain one, and an example whose last line is the
    value it says it prints."""
    run_shell_example(tmp_path, "Text.\n\n<!-- not run: needs root -->\n'''sh\nreboot\n'''\n"
                      "'''\nplain output\n'''\n<!-- example: shell -->\n'''sh\necho first\n"
                      "echo '2.6232594634871354e-05'  # prints 2.6232594634871354e-05\n'''\n")
    assert "ok: shell prints 2.6232594634871354e-05" in capsys.readouterr().out
