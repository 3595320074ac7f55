#!/usr/bin/env python3
"""The error bound of the power of ten's fast path, proven by Gappa.

Reads the fast path's own statements (the body of power_of_ten_fast_lanes in
src/numeric/power_of_ten_fast.h), its constants and its table entries (the
headers), writes Gappa scripts of exactly those operations in that order,
runs Gappa on them and fails unless every one is proven:

    fast_path_proof.py --source-dir . --work-dir build/proof [--gappa gappa]

What Gappa proves, for every double x with |x| < 307 (the fast path's range):

  reduction.g    2^-10 <= |x|: the table step kd = `steps` is an integer with
                 |kd| <= K, `reduced` = x - kd * kStepHigh exactly (no
                 rounding), and |reduced| <= R;
  small.g        |x| < 2^-10: kd = 0, so `reduced` is x itself;
  entry_J.g      for table entry J, its own six doubles taken from the
                 header, every `reduced` and integer kd within those bounds:
                 with T = 2^(J/128) and r = reduced - kd * log10(2)/128
                 exactly (so that 10^x = 2^(kd/128) * 10^r and, kd = 128 k +
                 J, 10^x / 2^k = T * 10^r), the fast path's hi + lo lies within
                 the printed bound of T * 10^r, and
                 hi + (lo - kBound) <= T * 10^r <= hi + (lo + kBound),
                 each side with lo's rounding as the code does it: the
                 rounding test's two candidates bracket the true value, so
                 when they round alike the answer is theirs (rounding is
                 monotonic).

The hypotheses Gappa takes, and where each is established:

  - T's and T ln 10's table errors: t_low = RN(T - t_high) and
    d_low = RN(T ln 10 - d_high), so each pair is within half an ulp of its
    low part; tests/numeric/tables_test.cpp checks exactly those roundings
    against MPFR at 400 bits.  The split d_high = d_high_high + d_high_low
    is not assumed: the halves are the header's doubles, and Gappa finds
    the products with a 27-bit head exact, or fails.
  - ln 10, (ln 10)^n / n! and log10(2)/128 - kStepHigh - kStepLow as
    intervals of width 2^-300 around 120-digit decimal values.
  - The series' remainder: 10^r = sum of (r ln 10)^n / n! for n <= 6 plus
    tau, |tau| <= u^7 / 7! / (1 - u) for |r ln 10| <= u < 1 (Taylor's
    theorem with Lagrange's remainder, e^u <= 1 / (1 - u)); Gappa proves the
    |r| the bound is taken at.

Not here: that 2^k * RN(...) is exact (the result is normal for |x| < 307)
and the integer arithmetic that forms 2^k; see power_of_ten.h.

The vector kernels instantiate the same template (vector_kernel.h), so the
proof is theirs too: fast_path_proof.py checks that every vector_*.cpp
reaches the power of ten through power_of_ten_fast_lanes only.  A kernel
with a fast path of its own adds a Variant below: its source, its table and
its mathematical target and hints.
"""
import argparse
import concurrent.futures
import math
import os
import re
import subprocess
import sys
from dataclasses import dataclass, field
from decimal import Decimal, getcontext
from fractions import Fraction
from pathlib import Path

getcontext().prec = 120
LN10 = Fraction(Decimal(10).ln())
LN2 = Fraction(Decimal(2).ln())
# Every exact constant is given to Gappa as an interval this wide around its
# 120-digit value, which is within 10^-118 of the truth.
SCALE_BITS = 300
WIDTH = Fraction(1, 10**110)

RND = "rnd"


class ProofError(Exception):
    pass


# ---------------------------------------------------------------- the source

def strip_comments(text):
    return re.sub(r"//[^\n]*", "", text)


def double_constants(text):
    """NAME -> value of every `constexpr double NAME = LITERAL;`."""
    found = {}
    for name, literal in re.findall(
            r"constexpr\s+double\s+(\w+)\s*=\s*(-?0x[0-9a-fA-F.]+p[-+]?\d+|-?\d+\.\d*)\s*;", text):
        found[name] = float.fromhex(literal) if "x" in literal else float(literal)
    return found


def int_constant(text, name):
    match = re.search(r"constexpr\s+int\s+%s\s*=\s*(\d+)\s*;" % name, text)
    if match is None:
        raise ProofError("no constant %s" % name)
    return int(match.group(1))


def table_entries(text, struct_name, table_name):
    """The fields of struct_name in order, and table_name's entries as dicts."""
    struct = re.search(r"struct\s+%s\s*\{(.*?)\};" % struct_name, text, re.S)
    if struct is None:
        raise ProofError("no struct %s" % struct_name)
    fields = re.findall(r"double\s+(\w+)\s*;", struct.group(1))
    body = re.search(r"%s\s*\[\s*\w+\s*\]\s*=\s*\{(.*?)\};" % table_name, text, re.S)
    if body is None:
        raise ProofError("no table %s" % table_name)
    rows = []
    for row in re.findall(r"\{([^{}]*)\}", body.group(1)):
        values = [float.fromhex(v.strip()) for v in row.split(",") if v.strip()]
        if len(values) != len(fields):
            raise ProofError("%s: an entry of %d values for %d fields" %
                             (table_name, len(values), len(fields)))
        rows.append(dict(zip(fields, values)))
    return fields, rows


def function_body(text, name):
    start = re.search(r"\b%s\s*\(" % name, text)
    if start is None:
        raise ProofError("no function %s" % name)
    open_brace = text.index("{", text.index(")", start.end()))
    depth = 0
    for i in range(open_brace, len(text)):
        depth += {"{": 1, "}": -1}.get(text[i], 0)
        if depth == 0:
            return text[open_brace + 1:i]
    raise ProofError("unbalanced %s" % name)


# A statement of the floating-point computation: `const Real NAME = EXPR;`.
# Every such statement is taken; one the parser cannot read stops the proof.
STATEMENT = re.compile(r"const\s+Real\s+(\w+)\s*=\s*(.*?);", re.S)
FIELD = re.compile(r"^table\.field\(\s*&\s*\w+::(\w+)\s*\)$")


def statements(body):
    return [(name, " ".join(expr.split())) for name, expr in STATEMENT.findall(body)]


# ------------------------------------------------- C++ arithmetic to Gappa

def tokens(expr):
    out = []
    for token in re.findall(r"\s*([A-Za-z_]\w*|[-+*()]|\S)", expr):
        if not re.fullmatch(r"[A-Za-z_]\w*|[-+*()]", token):
            raise ProofError("cannot read %r in %r" % (token, expr))
        out.append(token)
    return out


class Parser:
    """+ - * and parentheses with C++'s precedence and left associativity;
    each operation becomes one rounding, as IEEE double arithmetic without
    contraction does it."""

    def __init__(self, expr):
        self.expr = expr
        self.items = tokens(expr)
        self.at = 0

    def peek(self):
        return self.items[self.at] if self.at < len(self.items) else None

    def take(self):
        token = self.peek()
        self.at += 1
        return token

    def parse(self):
        tree = self.sum()
        if self.peek() is not None:
            raise ProofError("cannot read %r" % self.expr)
        return tree

    def sum(self):
        left = self.product()
        while self.peek() in ("+", "-"):
            op = self.take()
            left = (op, left, self.product())
        return left

    def product(self):
        left = self.primary()
        while self.peek() == "*":
            self.take()
            left = ("*", left, self.primary())
        return left

    def primary(self):
        token = self.take()
        if token == "(":
            tree = self.sum()
            if self.take() != ")":
                raise ProofError("unbalanced %r" % self.expr)
            return tree
        if token is None or not re.fullmatch(r"[A-Za-z_]\w*", token):
            raise ProofError("cannot read %r" % self.expr)
        return token


def names_in(tree):
    if isinstance(tree, str):
        return {tree}
    return names_in(tree[1]) | names_in(tree[2])


def gappa(tree, rounded=True):
    """The Gappa expression: every operation rounded, or with rounded=False
    the outermost one exact."""
    if isinstance(tree, str):
        return tree
    text = "%s %s %s" % (gappa_operand(tree[1]), tree[0], gappa_operand(tree[2], right=True))
    return "%s(%s)" % (RND, text) if rounded else text


def gappa_operand(tree, right=False):
    text = gappa(tree)
    return "(%s)" % text if right and not text.startswith(RND) and not isinstance(tree, str) else text


# ------------------------------------------------------------ exact numbers

def dyadic(q, up):
    n = q * (1 << SCALE_BITS)
    n = math.ceil(n) if up else math.floor(n)
    return "%db-%d" % (n, SCALE_BITS)


def interval(q, width=WIDTH):
    return "[%s, %s]" % (dyadic(q - width, False), dyadic(q + width, True))


def literal(x):
    """A double as Gappa reads it exactly."""
    if x == 0:
        return "0"
    return "(%s)" % x.hex() if x < 0 else x.hex()


def half_ulp(x):
    """Half an ulp of the double x (of the smallest subnormal for 0)."""
    if x == 0:
        return Fraction(1, 1 << 1075)
    _, exponent = math.frexp(abs(x))
    return Fraction(2) ** (max(exponent, -1021) - 54)


def number(text):
    """A Gappa number as printed (`123b-45`, `-7`, `1.5e-3`) as a Fraction."""
    match = re.fullmatch(r"(-?\d+)b(-?\d+)", text)
    if match:
        return Fraction(int(match.group(1))) * Fraction(2) ** int(match.group(2))
    return Fraction(text)


# ----------------------------------------------------------------- variants

@dataclass
class Variant:
    """One fast path: where its statements and numbers are, and its proof."""
    name: str
    source: str                      # file holding the function
    function: str
    tables: str                      # header holding its table and constants
    struct: str
    table: str
    steps_constant: str              # the table's number of entries
    extra_constants: list = field(default_factory=list)  # other headers' constants


def current_variant():
    return Variant(
        name="fast",
        source="src/numeric/power_of_ten_fast.h",
        function="power_of_ten_fast_lanes",
        tables="src/numeric/power_of_ten_tables.h",
        struct="FastEntry",
        table="kFast",
        steps_constant="kFastSteps",
    )


class Program:
    """The variant's statements as Gappa definitions, with its constants."""

    def __init__(self, root, variant):
        source = strip_comments((root / variant.source).read_text())
        tables = strip_comments((root / variant.tables).read_text())
        self.constants = {**double_constants(tables), **double_constants(source)}
        self.steps = int_constant(tables, variant.steps_constant)
        self.fields, self.entries = table_entries(tables, variant.struct, variant.table)
        if len(self.entries) != self.steps:
            raise ProofError("%s holds %d entries, not %d" %
                             (variant.table, len(self.entries), self.steps))
        self.trees = {}
        self.order = []
        self.table_fields = {}
        for name, expr in statements(function_body(source, variant.function)):
            table_field = FIELD.match(expr)
            if table_field:
                if table_field.group(1) not in self.fields:
                    raise ProofError("%s loads no field %s" % (name, table_field.group(1)))
                self.table_fields[name] = table_field.group(1)
                continue
            self.trees[name] = Parser(expr).parse()
            self.order.append(name)

    def constant_lines(self, used):
        return ["%s = %s;" % (name, literal(self.constants[name]))
                for name in sorted(used) if name in self.constants]

    def definitions(self, names, inputs):
        """Gappa definitions of `names` in the code's order; every name they
        use must be one of them, an input, a constant or a table field."""
        lines = []
        known = set(inputs) | set(self.constants) | set(self.table_fields)
        used = set()
        for name in self.order:
            if name not in names:
                continue
            tree = self.trees[name]
            unknown = names_in(tree) - known
            if unknown:
                raise ProofError("%s uses %s, which the proof does not model" %
                                 (name, ", ".join(sorted(unknown))))
            used |= names_in(tree)
            lines.append("%s = %s;" % (name, gappa(tree)))
            known.add(name)
        missing = set(names) - known
        if missing:
            raise ProofError("the fast path has no %s" % ", ".join(sorted(missing)))
        return self.constant_lines(used), lines

    def exact(self, name):
        """The statement's expression with its last rounding left out."""
        return gappa(self.trees[name], rounded=False)


# The reduction: x in, `steps` (kd) and `reduced` out.
REDUCTION = ["shifted", "steps", "reduced"]


def reduction_scripts(program):
    """Two scripts: the reduction for 2^-10 <= |x| < 307, and kd = 0 below."""
    constants, lines = program.definitions(REDUCTION, ["x"])
    head = ["@%s = float<ieee_64, ne>;" % RND] + constants + ["x = %s(x_in);" % RND] + lines
    shifter = "kRoundingShifter"
    per_unit = "kStepsPerUnit"
    step_high = "kStepHigh"
    # shifted = RN(RN(x * S) + C) and steps = shifted - C, as the code has
    # them; the hints say how x - kd * kStepHigh follows from that.
    scaled = program.exact("shifted").split(" + ")[0]
    if program.exact("shifted") != "%s + %s" % (scaled, shifter) or \
            program.exact("steps") != "shifted - %s" % shifter or \
            scaled != "rnd(x * %s)" % per_unit or \
            program.exact("reduced") != "x - rnd(steps * %s)" % step_high:
        raise ProofError("the reduction is no longer kd = RN(RN(x * kStepsPerUnit) + "
                         "kRoundingShifter) - kRoundingShifter, reduced = x - kd * kStepHigh")
    large = head + [
        "",
        # The range test: |x| below kLimit's high word, whose low word is 0.
        "{ |x| in [0x1p-10, %s] ->" % literal(math.nextafter(program.constants["kLimit"], 0)),
        "  @FIX(steps, 0) /\\ steps in ? /\\ reduced in ?"
        " /\\ rnd(steps * %s) - steps * %s in [0, 0] /\\ reduced - (x - rnd(steps * %s)) in [0, 0] }"
        % (step_high, step_high, step_high),
        "",
        "reduced -> (x * %s - steps) * (1 / %s) + steps * (1 / %s - %s) + (reduced - (x - steps * %s));"
        % (per_unit, per_unit, per_unit, step_high, step_high),
        "x * %s - steps -> (x * %s - %s) - (shifted - (%s + %s)) + (shifted - %s - steps);"
        % (per_unit, per_unit, scaled, scaled, shifter, shifter),
        "",
    ]
    small = head + ["", "{ |x| <= 0x1p-10 -> steps in [0, 0] }", ""]
    return "\n".join(large), "\n".join(small)


# Names the entry proof needs from the code: its inputs, the table fields it
# reads, and the statements its hints speak of.
ENTRY_INPUTS = ["reduced", "steps"]
FIELDS = ["t_high", "t_low", "d_high", "d_high_high", "d_high_low", "d_low"]
ENTRY_STATEMENTS = ["tail", "z", "z_squared", "low_pair", "high_pair", "series", "reduced_high",
                    "reduced_rest", "product_high", "product_low", "small_terms", "hi", "hi_error",
                    "lo", "rounded_up", "rounded_down"]
SERIES = ["kSeries2", "kSeries3", "kSeries4", "kSeries5", "kSeries6"]
LAST_TERM = 6


def entry_script(program, j, reduced_bound, steps_bound):
    for name in FIELDS:
        if name not in program.table_fields:
            raise ProofError("the fast path no longer loads %s" % name)
    entry = program.entries[j]
    constants, lines = program.definitions(ENTRY_STATEMENTS, ENTRY_INPUTS)
    fields = ["%s = %s;" % (name, literal(entry[program.table_fields[name]])) for name in FIELDS]
    step = LN2 / LN10 / program.steps
    step_rest = step - Fraction(program.constants["kStepHigh"]) - Fraction(program.constants["kStepLow"])
    # |r| <= R + K (|kStepLow| + |rest|), |r ln 10| <= u.
    # (Widened by 2^-40 of itself, as Gappa's own bounds are rounded outwards.)
    r_bound = (reduced_bound + steps_bound * (abs(Fraction(program.constants["kStepLow"])) +
                                              abs(step_rest) + WIDTH)) * (1 + Fraction(1, 1 << 40))
    u = r_bound * (LN10 + WIDTH)
    if u >= 1:
        raise ProofError("the reduced argument is too wide for the remainder's bound")
    tau = u ** (LAST_TERM + 1) / math.factorial(LAST_TERM + 1) / (1 - u)
    coefficients = []
    term = Fraction(1)
    for n in range(1, LAST_TERM + 1):
        term = term * LN10 / n
        coefficients.append("  /\\ C%d in %s" % (n, interval(term)))
    e_t = half_ulp(entry["t_low"]) if j else Fraction(0)   # 2^0 = 1 exactly
    e_d = half_ulp(entry["d_low"])
    up = program.exact("rounded_up")
    down = program.exact("rounded_down")
    low_up = up.split("hi + ", 1)[1] if up.startswith("hi + ") else None
    low_down = down.split("hi + ", 1)[1] if down.startswith("hi + ") else None
    if low_up != "rnd(lo + kBound)" or low_down != "rnd(lo - kBound)":
        raise ProofError("the rounding test is no longer hi + (lo +- kBound)")
    script = ["@%s = float<ieee_64, ne>;" % RND] + constants + fields + [
        "reduced = %s(reduced_in);" % RND,
        "steps = int<ne>(steps_in);",
    ] + lines + [
        "",
        "# The true reduced argument and 2^(j/N) 10^r to the series' last term.",
        "r = reduced - steps * kStepLow - steps * step_rest;",
        "Mz2 = r * r;",
        "Mlow = r * C3 + C2;",
        "Mhigh = r * C5 + C4;",
        "Ms = (Mlow + Mz2 * (Mhigh + Mz2 * C6)) * Mz2;",
        "TL = T * C1;",
        "target = T + TL * r + T * Ms + T * tau;",
        "err = (hi + lo) - target;",
        "bracket_up = %s;" % up,
        "bracket_down = %s;" % down,
        "",
        "{ |reduced| <= %s /\\ |steps| <= %d" % (dyadic(reduced_bound, True), steps_bound),
    ] + coefficients + [
        "  /\\ step_rest in %s" % interval(step_rest),
        "  /\\ |tau| <= %s" % dyadic(tau, True),
        "  /\\ T in [1, 2] /\\ T - (t_high + t_low) in [%s, %s]" % (dyadic(-e_t, False), dyadic(e_t, True)),
        "  /\\ TL - (d_high + d_low) in [%s, %s]" % (dyadic(-e_d, False), dyadic(e_d, True)),
        "  -> |r| <= %s /\\ err in ? /\\ bracket_up - target >= 0 /\\ target - bracket_down >= 0 }"
        % dyadic(r_bound, True),
        "",
        "err -> ((hi + lo) - (t_high + product_high + product_low + small_terms))",
        "     + ((product_high + product_low) - reduced * d_high)",
        "     + (small_terms - (t_low + z * d_low - tail * d_high + t_high * series))",
        "     + (t_high + t_low - T)",
        "     + (reduced - tail - r) * d_high",
        "     + r * (d_high + d_low - TL)",
        "     + (z - r) * d_low",
        "     + (t_high - T) * series",
        "     + T * (series - Ms)",
        "     - T * tau;",
        "(hi + lo) - (t_high + product_high + product_low + small_terms) ->"
        " (hi + hi_error - (t_high + product_high)) + (lo - (hi_error + rnd(product_low + small_terms)))"
        " + (rnd(product_low + small_terms) - (product_low + small_terms));",
        "hi + hi_error - (t_high + product_high) -> (hi_error - (product_high - rnd(hi - t_high)))"
        " - (rnd(hi - t_high) - (hi - t_high));",
        "hi_error -> (hi_error - (product_high - rnd(hi - t_high))) - (rnd(hi - t_high) - (hi - t_high))"
        " - (hi - (t_high + product_high));",
        "(product_high + product_low) - reduced * d_high -> (product_high - reduced_high * d_high_high)"
        " + (product_low - (reduced_high * d_high_low + reduced_rest * d_high))"
        " + reduced_high * (d_high_high + d_high_low - d_high) + (reduced_high + reduced_rest - reduced) * d_high;",
        "reduced_high + reduced_rest - reduced -> reduced_rest - (reduced - reduced_high);",
        "reduced - reduced_high -> (reduced + kSplitShifter - rnd(reduced + kSplitShifter))"
        " - (reduced_high - (rnd(reduced + kSplitShifter) - kSplitShifter));",
        "reduced - tail - r -> (steps * kStepLow - tail) + steps * step_rest;",
        "z - r -> (z - (reduced - tail)) + (reduced - tail - r);",
        "bracket_up - target -> (%s - (lo + kBound)) + kBound + err;" % low_up,
        "target - bracket_down -> kBound - err - (%s - (lo - kBound));" % low_down,
        "",
    ]
    return "\n".join(script)


# ------------------------------------------------------------------ running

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


def check_kernels(root, variant):
    """Every vector kernel reaches the power of ten through the proven
    template, and declares no fast path of its own."""
    kernels = [k for k in sorted((root / "interfaces/python/array_loop").glob("vector_*.cpp"))
               if re.search(r"\bvoid \w+_kernel\(Property", k.read_text())]
    shared = (root / "interfaces/python/array_loop/vector_kernel.h").read_text()
    if "numeric::power_of_ten_fast_lanes<N, TableLoad>" not in shared:
        raise ProofError("vector_kernel.h no longer takes the routines' fast path")
    for kernel in kernels:
        text = strip_comments(kernel.read_text())
        if "power_of_ten" in text and kernel.name not in variant_kernels():
            raise ProofError("%s evaluates a power of ten of its own: add its Variant" % kernel.name)
    return [k.name for k in kernels]


def variant_kernels():
    """Kernel files whose own fast path a Variant here proves."""
    return set()


def prove(root, work, gappa_program, jobs):
    variant = current_variant()
    program = Program(root, variant)
    work.mkdir(parents=True, exist_ok=True)
    large, small = reduction_scripts(program)
    (work / "reduction.g").write_text(large)
    (work / "small.g").write_text(small)
    for name in ("reduction.g", "small.g"):
        failed, output = run_gappa(gappa_program, work / name)
        if failed:
            raise ProofError("%s not proven:\n%s" % (name, output))
    _, output = run_gappa(gappa_program, work / "reduction.g")
    steps_low, steps_high = result_interval(output, "steps")
    reduced_low, reduced_high = result_interval(output, "reduced")
    steps_bound = int(max(-steps_low, steps_high))
    reduced_bound = max(-reduced_low, reduced_high, Fraction(1, 1 << 10))
    print("reduction: |kd| <= %d, |reduced| <= %.7g, reduced exact" % (steps_bound, reduced_bound))

    paths = []
    for j in range(program.steps):
        path = work / ("entry_%03d.g" % j)
        path.write_text(entry_script(program, j, reduced_bound, steps_bound))
        paths.append(path)
    worst = Fraction(0)
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for path, (failed, output) in zip(paths, pool.map(lambda p: run_gappa(gappa_program, p), paths)):
            if failed:
                failures.append("%s not proven:\n%s" % (path.name, output[-3000:]))
                continue
            low, high = result_interval(output, "err")
            worst = max(worst, -low, high)
    if failures:
        raise ProofError("\n".join(failures[:3]) + "\n(%d entries not proven)" % len(failures))
    bound = Fraction(program.constants["kBound"])
    print("every entry of %d: |hi + lo - 10^y / 2^k| <= 2^%.2f, within kBound = 2^%.2f; "
          "the rounding test's candidates bracket 10^y / 2^k" %
          (program.steps, math.log2(worst), math.log2(bound)))
    if worst >= bound:
        raise ProofError("the proven bound 2^%.2f is not within kBound" % math.log2(worst))
    kernels = check_kernels(root, variant)
    print("the same template in %s" % ", ".join(kernels))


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
