"""The wide fast path (src/numeric/power_of_ten_fast_wide.h), which the
Python package's AVX-512 kernel takes: a table of 16 entries, T_j, D_j =
T_j ln 10 and G_j = T_j (ln 10)^2 / 2 with their heads, the second-order
term formed exactly, the series from (r ln 10)^3 to (r ln 10)^9 in Estrin's
form.  Its target and the hints that take Gappa from the code's sum to it."""

from code_reader import RND, dyadic, table_error

# The 26-bit head of `reduced` is a multiple of 2^-32 below 2^-6.7: Gappa
# follows Veltkamp's split of G_j times it one binade at a time, in a script
# of its own, whose facts the entry's script then assumes.
HEAD_BINADES = [2.0**e for e in range(-33, -6)]
VELTKAMP = ["reduced_high", "g_reduced", "g_split", "g_reduced_high", "g_reduced_low",
            "square_high", "square_low"]
EXACT_SQUARE = [
    "g_reduced - g_high_high * reduced_high",
    "g_reduced_high - (g_split - rnd(g_split - g_reduced))",
    "g_reduced_high + g_reduced_low - g_reduced",
    "square_high - g_reduced_high * reduced_high",
    "square_low - g_reduced_low * reduced_high",
]


def variant(variant_type):
    return variant_type(
        name="wide",
        source="src/numeric/power_of_ten_fast_wide.h",
        functions=["power_of_ten_wide_sum", "power_of_ten_fast_wide_lanes"],
        lanes_function="power_of_ten_fast_wide_lanes",
        tables="src/numeric/power_of_ten_wide_tables.h",
        struct="WideTable",
        table="kWide",
        steps_constant="kWideSteps",
        constant_files=["src/numeric/power_of_ten_wide_tables.h",
                        "src/numeric/power_of_ten_fast.h", "src/numeric/power_of_ten_fast_wide.h"],
        steps_per_unit="kWideStepsPerUnit",
        step_high="kWideStepHigh",
        step_low="kWideStepLow",
        bound="kWideBound",
        # Below 2^-7, x * 16 log2(10) < 0.42 and kd = 0; above, x's ulp is
        # at least 2^-59, fine enough for `reduced` to be exact.
        small_limit=2.0**-7,
        last_term=9,
        entry_math=entry_math,
        planted_fault=("error_first", "(product_high - hi_first) + t_high"),
        entry_lemmas=entry_lemmas,
    )


def entry_lemmas(facts):
    """G_j's head times the head of `reduced`, and its Veltkamp halves times
    that head again, each exact."""
    program = facts.program
    constants, lines = program.definitions(VELTKAMP, ["reduced"])
    fields = [line for line in program.field_lines(facts.j) if line.startswith("g_high_high ")]
    splits = ", ".join(["-%s" % b.hex() for b in reversed(HEAD_BINADES)] +
                       [b.hex() for b in HEAD_BINADES])
    script = ["@%s = float<ieee_64, ne>;" % RND] + constants + fields + [
        "reduced = %s(reduced_in);" % RND] + lines + [
        "",
        "{ |reduced| <= %s" % dyadic(facts.reduced_bound, True),
        "  -> " + " /\\ ".join("%s in [0, 0]" % e for e in EXACT_SQUARE) + " }",
        "",
        "g_split - rnd(g_split - g_reduced) ->"
        " g_reduced - (rnd(g_split - g_reduced) - (g_split - g_reduced));",
        "g_reduced - g_reduced_high -> (rnd(g_split - g_reduced) - (g_split - g_reduced))"
        " - (g_reduced_high - (g_split - rnd(g_split - g_reduced)));",
        "g_reduced_high + g_reduced_low - g_reduced -> g_reduced_low - (g_reduced - g_reduced_high);",
        "$ reduced_high in (%s);" % splits,
        "",
    ]
    return {"square": "\n".join(script)}


def entry_math(facts, hypotheses):
    entry = facts.program.entries[facts.j]
    t_error = [table_error("T", "t_high + t_low", entry["t_low"])] if facts.j else [
        "  /\\ T - (t_high + t_low) in [0, 0]"]
    w = "(reduced - tail)"
    g = "(g_high_high + g_rest)"
    rh2 = "(reduced_high * reduced_high)"
    return [
        "# The true reduced argument and T 10^r to the series' last term.",
        "r = reduced - steps * kWideStepLow - steps * step_rest;",
        "Mz2 = r * r;",
        "Mz4 = Mz2 * Mz2;",
        "Mq_low = (r * C4 + C3) + Mz2 * (r * C6 + C5);",
        "Mq_high = (r * C8 + C7) + Mz2 * C9;",
        "Mcubic = (Mz2 * r) * (Mq_low + Mz4 * Mq_high);",
        "TL = T * C1;",
        "TG = T * C2;",
        "target = T + TL * r + TG * (r * r) + T * Mcubic + T * tau;",
        "err = (hi + lo) - target;",
        "bracket_up = hi + %s;" % facts.low_up,
        "bracket_down = hi + %s;" % facts.low_down,
        "",
    ] + hypotheses + t_error + [
        table_error("TL", "d_high + d_low", entry["d_low"]),
        table_error("TG", "g_high_high + g_rest", entry["g_rest"]),
    ] + ["  /\\ %s in [0, 0]" % e for e in EXACT_SQUARE] + [
        "  -> |r| <= %s /\\ err in ? /\\ bracket_up - target >= 0 /\\ target - bracket_down >= 0 }"
        % dyadic(facts.r_bound, True),
        "",
        "err -> ((hi + lo) - (t_high + product_high + square_high + product_low + small_terms))",
        "     + ((product_high + product_low) - reduced * d_high)",
        "     + (small_terms - (t_low + z * d_low - tail * d_high + second_small + cubic))",
        "     + ((square_high + second_small) - %s * (%s * %s))" % (g, w, w),
        "     + (t_high + t_low - T)",
        "     + (reduced - tail - r) * d_high",
        "     + r * (d_high + d_low - TL)",
        "     + (z - r) * d_low",
        "     + (%s - TG) * (%s * %s)" % (g, w, w),
        "     + TG * (%s * %s - r * r)" % (w, w),
        "     + (cubic - T * Mcubic)",
        "     - T * tau;",
        # Two Fast2Sums: hi_first + error_first and hi + error_second.
        "(hi + lo) - (t_high + product_high + square_high + product_low + small_terms) ->"
        " (hi_first + error_first - (t_high + product_high))"
        " + (hi + error_second - (hi_first + square_high))"
        " + (lo - (error_first + error_second + (product_low + small_terms)));",
        "lo - (error_first + error_second + (product_low + small_terms)) ->"
        " (lo - (rnd(error_first + error_second) + rnd(product_low + small_terms)))"
        " + (rnd(error_first + error_second) - (error_first + error_second))"
        " + (rnd(product_low + small_terms) - (product_low + small_terms));",
        "hi_first + error_first - (t_high + product_high) ->"
        " (error_first - (product_high - rnd(hi_first - t_high)))"
        " - (rnd(hi_first - t_high) - (hi_first - t_high));",
        "error_first -> (error_first - (product_high - rnd(hi_first - t_high)))"
        " - (rnd(hi_first - t_high) - (hi_first - t_high)) - (hi_first - (t_high + product_high));",
        "hi + error_second - (hi_first + square_high) ->"
        " (error_second - (square_high - rnd(hi - hi_first)))"
        " - (rnd(hi - hi_first) - (hi - hi_first));",
        "error_second -> (error_second - (square_high - rnd(hi - hi_first)))"
        " - (rnd(hi - hi_first) - (hi - hi_first)) - (hi - (hi_first + square_high));",
        # Dekker's product, as in the routines.
        "(product_high + product_low) - reduced * d_high ->"
        " (product_high - reduced_high * d_high_high)"
        " + (product_low - (reduced_high * d_high_low + reduced_rest * d_high))"
        " + reduced_high * (d_high_high + d_high_low - d_high)"
        " + (reduced_high + reduced_rest - reduced) * d_high;",
        "reduced_high + reduced_rest - reduced -> reduced_rest - (reduced - reduced_high);",
        "reduced - reduced_high -> (reduced + kWideSplitShifter - rnd(reduced + kWideSplitShifter))"
        " - (reduced_high - (rnd(reduced + kWideSplitShifter) - kWideSplitShifter));",
        # The second order: the head's square exactly (Veltkamp's halves),
        # the rest from z^2 - rh^2 = rr (reduced + rh) + tail (tail - 2 reduced).
        "(square_high + second_small) - {g} * ({w} * {w}) ->"
        " (square_high + square_low - g_high_high * {rh2})"
        " + (second_small - (square_low + (g_rest * {rh2} + {g} * ({w} * {w} - {rh2}))));"
        .format(g=g, w=w, rh2=rh2),
        "square_high + square_low - g_high_high * %s ->"
        " (square_high - g_reduced_high * reduced_high)"
        " + (square_low - g_reduced_low * reduced_high)"
        " + (g_reduced_high + g_reduced_low - g_reduced) * reduced_high"
        " + (g_reduced - g_high_high * reduced_high) * reduced_high;" % rh2,
        "second_small - (square_low + (g_rest * {rh2} + {g} * ({w} * {w} - {rh2}))) ->"
        " (second_small - (square_low + (g_rest * {rh2} + {g} * square_rest)))"
        " + {g} * (square_rest - ({w} * {w} - {rh2}));".format(g=g, w=w, rh2=rh2),
        "square_rest - ({w} * {w} - {rh2}) ->"
        " (square_rest - (reduced_rest * (reduced + reduced_high)"
        " + tail * (tail - (reduced + reduced))))"
        " + (reduced_rest - (reduced - reduced_high)) * (reduced + reduced_high);"
        .format(w=w, rh2=rh2),
        "reduced - tail - r -> (steps * kWideStepLow - tail) + steps * step_rest;",
        "z - r -> (z - (reduced - tail)) + (reduced - tail - r);",
        "cubic - T * Mcubic -> (cubic - t_high * Mcubic) + (t_high - T) * Mcubic;",
        # The Fast2Sums' second subtractions, and Veltkamp's head, bounded by
        # the roundings they undo.
        "product_high - rnd(hi_first - t_high) -> (t_high + product_high - hi_first)"
        " - (rnd(hi_first - t_high) - (hi_first - t_high));",
        "square_high - rnd(hi - hi_first) -> (hi_first + square_high - hi)"
        " - (rnd(hi - hi_first) - (hi - hi_first));",
        "g_reduced_high - g_reduced -> ((g_split - g_reduced) - rnd(g_split - g_reduced))"
        " + (g_reduced_high - (g_split - rnd(g_split - g_reduced)));",
        "g_reduced_high -> g_reduced + ((g_split - g_reduced) - rnd(g_split - g_reduced))"
        " + (g_reduced_high - (g_split - rnd(g_split - g_reduced)));",
        "bracket_up - target -> (%s - (lo + kWideBound)) + kWideBound + err;" % facts.low_up,
        "target - bracket_down -> kWideBound - err - (%s - (lo - kWideBound));" % facts.low_down,
        "",
    ]
