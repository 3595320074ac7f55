"""A test that outlives its limit ends the run, saying so in one line before
the stacks of its threads."""

import os
import subprocess
import sys


def test_a_test_past_its_limit_says_it_timed_out_before_the_stacks(tmp_path, patience):
    (tmp_path / "test_hangs.py").write_text("import time\n\ndef test_hangs():\n"
                                            "    time.sleep(600)\n")
    here = os.path.dirname(os.path.abspath(__file__))
    environment = dict(os.environ, KT38IF_SECONDS_PER_TEST="0.5",
                       PYTHONPATH=os.pathsep.join([here, os.environ.get("PYTHONPATH", "")]))
    finished = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider",
                               "-p", "conftest", "--rootdir", str(tmp_path), str(tmp_path)],
                              capture_output=True, text=True, env=environment,
                              timeout=patience(60), check=False)
    lines = [line for line in finished.stderr.splitlines() if line.strip()]
    assert finished.returncode == 1, finished.stdout + finished.stderr
    assert lines and lines[0].startswith("TIMED OUT: ") and "test_hangs" in lines[0], lines
    assert "0.5 s" in lines[0] and any("test_hangs.py" in line for line in lines[1:]), lines
