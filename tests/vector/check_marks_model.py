#!/usr/bin/env python3
"""The workers' marks of the array loop, model-checked with Spin.

Reads the memory orders of kt38if_array_mark's store and kt38if_array_wait's
load from array_loop.cpp, runs Spin on marks.pml with them and fails unless
no interleaving lets the wait return while a worker that saw the call
running still has its results in its store buffer.  To show the model can
see such a fault at all, it is also run with the mark's store relaxed and
must then find one.

    check_marks_model.py ARRAY_LOOP_CPP MODEL WORK_DIR [CC]
"""
import re
import shutil
import subprocess
import sys
from pathlib import Path

STORE_ORDERS = {"__ATOMIC_RELAXED": 0, "__ATOMIC_RELEASE": 1, "__ATOMIC_SEQ_CST": 2}
LOAD_ORDERS = {"__ATOMIC_RELAXED": 0, "__ATOMIC_CONSUME": 0, "__ATOMIC_ACQUIRE": 2,
               "__ATOMIC_SEQ_CST": 2}


def order(source, function, builtin, orders):
    body = re.search(r"\b%s\s*\([^)]*\)\s*\{(.*?)\n\}" % function, source, re.S)
    if body is None:
        sys.exit("check_marks_model: no %s in the array loop" % function)
    found = re.findall(r"%s\s*\([^;]*?,\s*(__ATOMIC_\w+)\s*\)" % builtin, body.group(1))
    if len(found) != 1 or found[0] not in orders:
        sys.exit("check_marks_model: %s does not make one %s the model knows" % (function, builtin))
    return found[0], orders[found[0]]


def errors(model, work, compiler, defines):
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)
    shutil.copy(model, work / "marks.pml")
    subprocess.run(["spin"] + defines + ["-a", "marks.pml"], cwd=work, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run([compiler, "-O1", "-o", "pan", "pan.c"], cwd=work, check=True)
    output = subprocess.run(["./pan"], cwd=work, check=False, capture_output=True,
                            text=True).stdout
    match = re.search(r"errors: (\d+)", output)
    if match is None:
        sys.exit("check_marks_model: Spin said no count of errors:\n" + output)
    return int(match.group(1)), output


def main():
    source = re.sub(r"//[^\n]*", "", Path(sys.argv[1]).read_text())
    model = Path(sys.argv[2]).resolve()
    work = Path(sys.argv[3])
    compiler = sys.argv[4] if len(sys.argv) > 4 else "cc"
    store_name, store = order(source, "kt38if_array_mark", "__atomic_store_n", STORE_ORDERS)
    load_name, load = order(source, "kt38if_array_wait", "__atomic_load_n", LOAD_ORDERS)
    defines = ["-DMARK_SET=%d" % store, "-DMARK_CLEAR=%d" % store, "-DWAIT_LOAD=%d" % load]
    count, output = errors(model, work / "code", compiler, defines)
    if count != 0:
        sys.exit("check_marks_model: with the mark stored %s and the wait's load %s, the wait "
                 "can return while a running worker's results are not yet in memory:\n%s"
                 % (store_name, load_name, output))
    relaxed, _ = errors(model, work / "relaxed", compiler, ["-DMARK_SET=0", "-DMARK_CLEAR=0"])
    if relaxed == 0:
        sys.exit("check_marks_model: the model finds nothing wrong with relaxed marks either")
    print("marks stored %s, the wait's load %s: no interleaving lets the wait return early "
          "(relaxed marks: it finds one)" % (store_name, load_name))


if __name__ == "__main__":
    main()
