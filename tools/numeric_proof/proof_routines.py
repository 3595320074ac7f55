"""The routines' fast path (src/numeric/power_of_ten_fast.h): a table of 128
entries, T_j and D_j = T_j ln 10 as double-doubles, the series to (r ln 10)^6
in Estrin's form.  Its target and the hints that take Gappa from the code's
sum to it."""

from code_reader import dyadic, table_error


def variant(variant_type):
    return variant_type(
        name="routines",
        source="src/numeric/power_of_ten_fast.h",
        functions=["power_of_ten_fast_lanes"],
        lanes_function="power_of_ten_fast_lanes",
        tables="src/numeric/power_of_ten_tables.h",
        struct="FastEntry",
        table="kFast",
        steps_constant="kFastSteps",
        constant_files=["src/numeric/power_of_ten_tables.h", "src/numeric/power_of_ten_fast.h"],
        steps_per_unit="kStepsPerUnit",
        step_high="kStepHigh",
        step_low="kStepLow",
        bound="kBound",
        # Below 2^-10, x * 128 log2(10) < 0.42 and kd = 0; above, x's ulp
        # is at least 2^-62, fine enough for `reduced` to be exact.
        small_limit=2.0**-10,
        last_term=6,
        entry_math=entry_math,
        planted_fault=("hi_error", "(product_high - hi) + t_high"),
    )


def entry_math(facts, hypotheses):
    entry = facts.program.entries[facts.j]
    # 2^0 = 1 = t_high exactly.
    t_error = [table_error("T", "t_high + t_low", entry["t_low"])] if facts.j else [
        "  /\\ T - (t_high + t_low) in [0, 0]"]
    return [
        "# The true reduced argument and T 10^r to the series' last term.",
        "r = reduced - steps * kStepLow - steps * step_rest;",
        "Mz2 = r * r;",
        "Mlow = r * C3 + C2;",
        "Mhigh = r * C5 + C4;",
        "Ms = (Mlow + Mz2 * (Mhigh + Mz2 * C6)) * Mz2;",
        "TL = T * C1;",
        "target = T + TL * r + T * Ms + T * tau;",
        "err = (hi + lo) - target;",
        "bracket_up = hi + %s;" % facts.low_up,
        "bracket_down = hi + %s;" % facts.low_down,
        "",
    ] + hypotheses + t_error + [
        table_error("TL", "d_high + d_low", entry["d_low"]),
        "  -> |r| <= %s /\\ err in ? /\\ bracket_up - target >= 0 /\\ target - bracket_down >= 0 }"
        % dyadic(facts.r_bound, True),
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
        # Fast2Sum: hi + hi_error is t_high + product_high exactly.
        "(hi + lo) - (t_high + product_high + product_low + small_terms) ->"
        " (hi + hi_error - (t_high + product_high))"
        " + (lo - (hi_error + rnd(product_low + small_terms)))"
        " + (rnd(product_low + small_terms) - (product_low + small_terms));",
        "hi + hi_error - (t_high + product_high) -> (hi_error - (product_high - rnd(hi - t_high)))"
        " - (rnd(hi - t_high) - (hi - t_high));",
        "hi_error -> (hi_error - (product_high - rnd(hi - t_high)))"
        " - (rnd(hi - t_high) - (hi - t_high)) - (hi - (t_high + product_high));",
        # Dekker's product: the head's halves exact, the rest's rounding small.
        "(product_high + product_low) - reduced * d_high ->"
        " (product_high - reduced_high * d_high_high)"
        " + (product_low - (reduced_high * d_high_low + reduced_rest * d_high))"
        " + reduced_high * (d_high_high + d_high_low - d_high)"
        " + (reduced_high + reduced_rest - reduced) * d_high;",
        "reduced_high + reduced_rest - reduced -> reduced_rest - (reduced - reduced_high);",
        "reduced - reduced_high -> (reduced + kSplitShifter - rnd(reduced + kSplitShifter))"
        " - (reduced_high - (rnd(reduced + kSplitShifter) - kSplitShifter));",
        "reduced - tail - r -> (steps * kStepLow - tail) + steps * step_rest;",
        "z - r -> (z - (reduced - tail)) + (reduced - tail - r);",
        "bracket_up - target -> (%s - (lo + kBound)) + kBound + err;" % facts.low_up,
        "target - bracket_down -> kBound - err - (%s - (lo - kBound));" % facts.low_down,
        "",
    ]

