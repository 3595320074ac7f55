#!/usr/bin/env python3
"""The error bounds of the power of ten's fast paths, proven by Gappa.

Reads each fast path's own statements (every `const Real NAME = EXPR;` of
its functions), constants and table entries from the headers, writes Gappa
scripts of exactly those operations in that order, runs Gappa on them and
fails unless every goal is proven:

    fast_path_proof.py --work-dir build/proof [--source-dir .] [--gappa gappa]

For each fast path (a Variant below), for every double x with |x| below
the range test's limit, Gappa proves:

  NAME_reduction.g  |x| >= the variant's small limit: the table step kd =
                    `steps` is an integer with |kd| <= K, the product
                    kd * step_high and `reduced` = x - kd * step_high are
                    exact (no rounding), and |reduced| <= R;
  NAME_small.g      below it: kd = 0, so `reduced` is x itself;
  NAME_entry_J.g    for table entry J, its own doubles taken from the header,
                    every double `reduced` and integer kd within those
                    bounds: with T = 2^(J/N) and r = reduced - kd * log10(2)/N
                    exactly (so that 10^x = 2^(kd/N) 10^r and, kd = N k + J,
                    10^x / 2^k = T 10^r), hi + lo lies within the printed
                    bound of T 10^r, and
                    hi + RN(lo - bound) <= T 10^r <= hi + RN(lo + bound),
                    bound being the code's rounding-test allowance: the
                    test's two candidates bracket the true value, so when
                    they round alike the answer is theirs (rounding is
                    monotonic).

The hypotheses Gappa takes, and where each is established:

  - each table pair's error: the low part is the correct rounding of the
    value less the high part (t_low = RN(T - t_high), likewise d_low and,
    for the wide table, g_rest), so the pair is within half an ulp of its
    low part; the table tests check exactly those roundings against MPFR.
    The 26-bit heads are not assumed: they are the header's doubles, and
    Gappa finds their products exact, or fails.
  - ln 10, (ln 10)^n / n! and log10(2)/N - step_high - step_low as
    intervals of width 2^-300 around 120-digit decimal values.
  - the series' remainder after the variant's last term n: 10^r is the sum
    of (r ln 10)^m / m! for m <= n plus tau, |tau| <= u^(n+1) / (n+1)! /
    (1 - u) for |r ln 10| <= u < 1 (Taylor's theorem with Lagrange's
    remainder, e^u <= 1 / (1 - u)); Gappa proves the |r| it is taken at.

Not here: that 2^k * RN(...) is exact (the result is normal for |x| < 307),
the integer arithmetic that forms 2^k and the table index, and that lanes do
not interact; see src/numeric/power_of_ten.h and docs/DEVELOPING.md.

Every fast path the Python package's kernels call
(interfaces/python/array_loop, `numeric::power_of_ten_*_lanes<`) must be a
Variant here, or the proof fails.  A new one gives its source, functions,
table, constants and its mathematical part (proof_*.py: the target and the
hints that tell Gappa how the code's sum approaches it).
"""
import argparse
import concurrent.futures
import math
import os
import re
import subprocess
import sys
from dataclasses import dataclass
from decimal import Decimal, getcontext
from fractions import Fraction
from pathlib import Path
from typing import Callable, List

from code_reader import (RND, WIDTH, Parser, ProofError, Program, dyadic, interval, literal,
                         number, strip_comments)

getcontext().prec = 120
LN10 = Fraction(Decimal(10).ln())
LN2 = Fraction(Decimal(2).ln())

# The statements of the reduction, in every variant: x in, kd (`steps`) and
# `reduced` out.
REDUCTION = ["shifted", "steps", "reduced"]


@dataclass
class Variant:
    """One fast path: where its statements and numbers are, and its proof."""
    name: str
    source: str                  # the header holding its functions
    functions: List[str]         # whose statements form hi, lo and the test
    lanes_function: str          # the function kernels call
    tables: str                  # the header holding its table
    struct: str
    table: str
    steps_constant: str          # the table's number of entries
    constant_files: List[str]    # headers whose constexpr doubles it uses
    steps_per_unit: str          # N log2(10)
    step_high: str               # log10(2)/N in two parts
    step_low: str
    bound: str                   # the rounding test's allowance
    small_limit: float           # below it kd = 0; above it x's ulp suffices
    last_term: int               # the series' last power of r ln 10
    entry_math: Callable         # (EntryFacts, hypotheses) -> the goal and hints
    # (EntryFacts) -> {name: script} of facts the entry's script assumes,
    # each proven on its own (a case split the whole script would not bear).
    entry_lemmas: Callable = None
    # A fault the proof must see: (statement, its expression planted in its
    # place), a Fast2Sum's error term formed in an order that loses it.
    planted_fault: tuple = ()


@dataclass
class EntryFacts:
    """What a variant's mathematical part is given for one entry."""
    program: Program
    j: int
    reduced_bound: Fraction
    steps_bound: int
    r_bound: Fraction
    bound: str
    low_up: str        # the rounding test's low parts, as the code forms them
    low_down: str


def variants(root):
    """The fast paths whose header is in the tree (check_kernels makes sure
    that every one a kernel calls is among them)."""
    # pylint: disable=import-outside-toplevel: each takes Variant from here
    import proof_routines
    import proof_wide
    found = [module.variant(Variant) for module in (proof_routines, proof_wide)]
    return [variant for variant in found if (root / variant.source).exists()]


def coefficient_hypotheses(last_term):
    """C1 = ln 10, Cn = (ln 10)^n / n!, as hypothesis lines."""
    lines = []
    term = Fraction(1)
    for n in range(1, last_term + 1):
        term = term * LN10 / n
        lines.append("  /\\ C%d in %s" % (n, interval(term)))
    return lines


def common_hypotheses(facts, variant):
    """The inputs' bounds, the constants, the remainder and the step's rest."""
    program = facts.program
    step = LN2 / LN10 / program.steps
    rest = step - Fraction(program.constants[variant.step_high]) - \
        Fraction(program.constants[variant.step_low])
    u = facts.r_bound * (LN10 + WIDTH)
    tau = u ** (variant.last_term + 1) / math.factorial(variant.last_term + 1) / (1 - u)
    return ["{ |reduced| <= %s /\\ |steps| <= %d" % (dyadic(facts.reduced_bound, True),
                                                   facts.steps_bound)] + \
        coefficient_hypotheses(variant.last_term) + [
            "  /\\ step_rest in %s" % interval(rest),
            "  /\\ |tau| <= %s" % dyadic(tau, True),
            "  /\\ T in [1, 2]"]


def r_bound(program, variant, reduced_bound, steps_bound):
    """|r| <= R + K (|step_low| + |rest|), widened by 2^-40 of itself, as
    Gappa's own bounds are rounded outwards."""
    step = LN2 / LN10 / program.steps
    low = Fraction(program.constants[variant.step_low])
    rest = step - Fraction(program.constants[variant.step_high]) - low
    bound = (reduced_bound + steps_bound * (abs(low) + abs(rest) + WIDTH)) * \
        (1 + Fraction(1, 1 << 40))
    if bound * (LN10 + WIDTH) >= 1:
        raise ProofError("the reduced argument is too wide for the remainder's bound")
    return bound


def reduction_scripts(program, variant):
    """The reduction above the small limit, and kd = 0 below it."""
    constants, lines = program.definitions(REDUCTION, ["x"])
    head = ["@%s = float<ieee_64, ne>;" % RND] + constants + ["x = %s(x_in);" % RND] + lines
    shifter = "kRoundingShifter"
    scaled = "rnd(x * %s)" % variant.steps_per_unit
    if program.exact("shifted") != "%s + %s" % (scaled, shifter) or \
            program.exact("steps") != "shifted - %s" % shifter or \
            program.exact("reduced") != "x - rnd(steps * %s)" % variant.step_high:
        raise ProofError("%s: the reduction is no longer kd = RN(RN(x * %s) + %s) - %s, "
                         "reduced = x - kd * %s" % (variant.name, variant.steps_per_unit, shifter,
                                                     shifter, variant.step_high))
    product = "rnd(steps * %s)" % variant.step_high
    # The range test: |x| below kLimit's high word, whose low word is 0.
    largest = literal(math.nextafter(program.constants["kLimit"], 0))
    large = head + [
        "",
        "{ |x| in [%s, %s] ->" % (literal(variant.small_limit), largest),
        "  @FIX(steps, 0) /\\ steps in ? /\\ reduced in ?",
        "  /\\ %s - steps * %s in [0, 0] /\\ reduced - (x - %s) in [0, 0] }" %
        (product, variant.step_high, product),
        "",
        "reduced -> (x * {s} - steps) * (1 / {s}) + steps * (1 / {s} - {h})"
        " + (reduced - (x - steps * {h}));".format(s=variant.steps_per_unit, h=variant.step_high),
        "x * {s} - steps -> (x * {s} - {x}) - (shifted - ({x} + {c})) + (shifted - {c} - steps);"
        .format(s=variant.steps_per_unit, x=scaled, c=shifter),
        "",
    ]
    small = head + ["", "{ |x| <= %s -> steps in [0, 0] }" % literal(variant.small_limit), ""]
    return "\n".join(large), "\n".join(small)


def rounding_test(program, variant):
    """The low parts of the rounding test's two candidates, hi + RN(lo +- bound)."""
    up = program.exact("rounded_up")
    down = program.exact("rounded_down")
    expected_up = "hi + rnd(lo + %s)" % variant.bound
    expected_down = "hi + rnd(lo - %s)" % variant.bound
    if up != expected_up or down != expected_down:
        raise ProofError("%s: the rounding test is no longer hi + (lo +- %s)" %
                         (variant.name, variant.bound))
    return "rnd(lo + %s)" % variant.bound, "rnd(lo - %s)" % variant.bound


def entry_script(program, variant, facts):
    fields = program.field_lines(facts.j)
    # The script is entry j's: the t_high it holds is 2^(j/N) to within its
    # rounding.
    power = Fraction(Decimal(2) ** (Decimal(facts.j) / program.steps))
    t_high = [line.split(" = ")[1].rstrip(";") for line in fields if line.startswith("t_high = ")]
    if len(t_high) != 1 or abs(Fraction(float.fromhex(t_high[0])) - power) > Fraction(1, 1 << 52):
        raise ProofError("%s: the script of entry %d holds no t_high = 2^(%d/%d)" %
                         (variant.name, facts.j, facts.j, program.steps))
    constants, lines = program.definitions(program.after(REDUCTION), ["reduced", "steps"])
    script = ["@%s = float<ieee_64, ne>;" % RND] + constants + fields + [
        "reduced = %s(reduced_in);" % RND,
        "steps = int<ne>(steps_in);",
    ] + lines + [""] + variant.entry_math(facts, common_hypotheses(facts, variant))
    return "\n".join(script) + "\n"


def run_gappa(gappa_program, path):
    result = subprocess.run([gappa_program, str(path)], capture_output=True, text=True, check=False)
    output = result.stdout + result.stderr
    failed = result.returncode != 0 or "Error" in output or "not trivially equal" in output
    return failed, output


def result_interval(output, name):
    match = re.search(r"^\s*%s in \[(\S+) \{[^}]*\}, (\S+) \{" % re.escape(name), output, re.M)
    if match is None:
        match = re.search(r"^\s*%s in \[(\S+), (\S+)\]" % re.escape(name), output, re.M)
    if match is None:
        raise ProofError("Gappa printed no bound for %s:\n%s" % (name, output))
    return number(match.group(1)), number(match.group(2))


def check_kernels(root, proven):
    """Every fast path a vector kernel calls is one proven here."""
    called = set()
    for path in sorted((root / "interfaces/python/array_loop").iterdir()):
        if path.suffix in (".h", ".cpp"):
            called |= set(re.findall(r"\bnumeric::(power_of_ten_\w*_lanes)\s*<",
                                     strip_comments(path.read_text())))
    if not called:
        raise ProofError("the vector kernels call no fast path the proof knows of")
    unproven = called - set(proven)
    if unproven:
        raise ProofError("the vector kernels call %s, which no proof here covers: add its Variant"
                         % ", ".join(sorted(unproven)))
    return sorted(called)


def prove_variant(root, work, gappa_program, jobs, variant):
    program = Program(root, variant)
    large, small = reduction_scripts(program, variant)
    for suffix, text in (("reduction", large), ("small", small)):
        path = work / ("%s_%s.g" % (variant.name, suffix))
        path.write_text(text)
        failed, output = run_gappa(gappa_program, path)
        if failed:
            raise ProofError("%s not proven:\n%s" % (path.name, output))
        if suffix == "reduction":
            steps_low, steps_high = result_interval(output, "steps")
            reduced_low, reduced_high = result_interval(output, "reduced")
    steps_bound = int(max(-steps_low, steps_high))
    reduced_bound = max(-reduced_low, reduced_high, Fraction(variant.small_limit))
    print("%s: |kd| <= %d, |reduced| <= %.7g, reduced exact" %
          (variant.name, steps_bound, reduced_bound))
    low_up, low_down = rounding_test(program, variant)
    paths = []
    for j in range(program.steps):
        facts = EntryFacts(program, j, reduced_bound, steps_bound,
                           r_bound(program, variant, reduced_bound, steps_bound), variant.bound,
                           low_up, low_down)
        path = work / ("%s_entry_%03d.g" % (variant.name, j))
        path.write_text(entry_script(program, variant, facts))
        paths.append((path, True))
        lemmas = variant.entry_lemmas(facts) if variant.entry_lemmas else {}
        for name, text in sorted(lemmas.items()):
            lemma = work / ("%s_entry_%03d_%s.g" % (variant.name, j, name))
            lemma.write_text(text)
            paths.append((lemma, False))
    worst = Fraction(0)
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        runs = pool.map(lambda p: run_gappa(gappa_program, p[0]), paths)
        for (path, main_script), (failed, output) in zip(paths, runs):
            if failed:
                failures.append("%s not proven:\n%s" % (path.name, output[-3000:]))
            elif main_script:
                low, high = result_interval(output, "err")
                worst = max(worst, -low, high)
    if failures:
        raise ProofError("\n".join(failures[:3]) + "\n(%s: %d scripts not proven)" %
                         (variant.name, len(failures)))
    # The same proof of entry 0 with a fault planted in the code must fail,
    # or the scripts prove nothing about the code (a rounding left out, say).
    name, planted = variant.planted_fault
    program.trees[name] = Parser(planted).parse()
    facts = EntryFacts(program, 0, reduced_bound, steps_bound,
                       r_bound(program, variant, reduced_bound, steps_bound), variant.bound,
                       low_up, low_down)
    path = work / ("%s_planted_fault.g" % variant.name)
    path.write_text(entry_script(program, variant, facts))
    failed, _ = run_gappa(gappa_program, path)
    if not failed:
        raise ProofError("%s: with %s = %s planted, entry 0 is still proven: the scripts do "
                         "not follow the code" % (variant.name, name, planted))
    allowance = Fraction(program.constants[variant.bound])
    print("%s: every entry of %d: |hi + lo - 10^y / 2^k| <= 2^%.2f, within %s = 2^%.2f; "
          "the rounding test's candidates bracket 10^y / 2^k; not proven with %s = %s" %
          (variant.name, program.steps, math.log2(worst), variant.bound, math.log2(allowance),
           name, planted))
    if worst >= allowance:
        raise ProofError("%s: the proven bound 2^%.2f is not within %s" %
                         (variant.name, math.log2(worst), variant.bound))


def prove(root, work, gappa_program, jobs):
    work.mkdir(parents=True, exist_ok=True)
    proven = []
    for variant in variants(root):
        prove_variant(root, work, gappa_program, jobs, variant)
        proven.append(variant.lanes_function)
    print("the kernels call %s, each proven" % ", ".join(check_kernels(root, proven)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--source-dir", type=Path, default=Path(__file__).resolve().parents[2])
    parser.add_argument("--work-dir", type=Path, required=True)
    parser.add_argument("--gappa", default="gappa")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    args = parser.parse_args()
    try:
        prove(args.source_dir, args.work_dir, args.gappa, args.jobs)
    except ProofError as error:
        print("fast_path_proof: %s" % error, file=sys.stderr)
        return 1
    print("proven")
    return 0


if __name__ == "__main__":
    sys.exit(main())
