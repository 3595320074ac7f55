// The library's own power of ten: 10^y correctly rounded for every double y.
//
// Method.  Tang's table method in base 10 with two paths, after Ziv.
//
//   Fast path, |y| < 307, in double arithmetic only (+ - * in the order
//   written, no fused multiply-add), two values at a time:
//     kd = round(y * 128 * log2(10)), j = kd mod 128, k = (kd - j) / 128;
//     y - kd * log10(2)/128 = reduced - tail, with a Cody-Waite constant in
//     two parts: the first has 35 bits, so kd times it is exact for
//     |kd| < 2^18 and `reduced` is exact; |tail| < 2^-27;
//     z = RN(reduced - tail), |z| <= 0.00118;
//     10^y = 2^k * T_j * 10^z, T_j = 2^(j/128) from a table as a
//     double-double, D_j = T_j * ln 10 likewise;
//     T_j * 10^z = T_j + reduced * D_j - tail * D_j + T_j * z^2 * P(z),
//     P(z) = c2 + c3 z + c4 z^2 + c5 z^3 + c6 z^4, c_n = (ln 10)^n / n!,
//     in Estrin's form.
//     reduced * D_j is formed exactly in Dekker's manner: `reduced` is cut
//     at 2^-36 into a 27-bit head and a rest below 2^-37, D_j's high part
//     is held in the table as two 26-bit halves (Veltkamp's split), so the
//     head's products are exact and the rest's rounding is negligible;
//     T_j + that product is summed by Fast2Sum.  The result is hi + lo,
//     hi in [0.99, 2.01).
//   Error of hi + lo against 10^y / 2^k: proven by Gappa from the
//   statements above, their constants and every table entry
//   (tools/numeric_proof/fast_path_proof.py, run by the test
//   numeric.fast_path_proof, which prints the bound and fails unless it is
//   below the rounding test's allowance fast::kBound = 2^-65 absolute); the
//   proof's hypotheses and what it leaves to argument are listed there and
//   in docs/DEVELOPING.md.  Against MPFR over four million y the largest
//   error seen was 2^-68.3.
//   Rounding test (Ziv): with e = kBound, the proof shows that
//   hi + RN(lo - e) <= 10^y / 2^k <= hi + RN(lo + e); if the two round
//   alike then, rounding being monotonic, so does the true 10^y / 2^k, and
//   that double times 2^k (exact: the result is normal) is the answer.  Otherwise the
//   accurate path decides.  Random y fail the test about once in 4,000.
//   Below 2^-56 every term but T_0 = 1 is below 2^-54.8, and the test
//   passes with 1, the right answer.
//
//   Accurate path, 2^-56 <= |y| <= 324, in exact integer arithmetic:
//     integer y from 1 to 23 come from a table of 10^y (exact to 10^22;
//     10^23 is the one halfway case and its rounding to even);
//     y * log2(10) = k + f, from y's 53-bit integer mantissa times log2(10)
//     to 256 bits, f to within 2^-192;
//     2^f / 2 = 2^(i/64) / 2 * e^u, u = (f - i/64) ln 2 < 0.0109, e^u from
//     its series to u^20/20! (the rest < 2^-200) in Horner's form, every
//     value an unsigned 192-bit fraction, every product truncated.
//   Error: one unit of 2^-192 for each truncation, at most 25 of them, so
//   the fraction is within 2^-186 of 2^f / 2 (kErrorUnits allows 2^-186).
//   It is rounded to 53 bits (fewer for a subnormal result, once, to the
//   subnormal grid) from its integer bits.  A value within 2^-186 of a
//   halfway point between two doubles is 2^-132 units in the last place
//   from it.  Outside the exact and halfway cases handled by the table, no
//   double y comes that close: 10^y is irrational for every non-integer y;
//   the exhaustive searches for the hardest-to-round cases of the
//   exponential functions in binary64 (Lefevre and Muller) find the hardest
//   some 2^-60 to 2^-70 units from a halfway point, nowhere near 2^-132;
//   and for 10^y to come within 2^-132 units of one, among the 2^63 doubles
//   y, would be an event of probability about 2^-68.  So the accurate path
//   decides every rounding, and it never loops.
//
//   Outside those ranges: y > 308.26 gives +inf and y < -323.7 gives +0,
//   as constants, raising nothing; NaN gives y + y, and a quiet NaN raises
//   nothing on the way: it is told from its bits, as integers, before any
//   floating-point comparison.
//
// No state, no errno, no change to the floating-point environment.  A normal
// result never meets a subnormal intermediate, but for |y| below about
// 2^-500, whose answer 1 flushing cannot move, so flush-to-zero and
// denormals-are-zero leave every normal result alone.  The fast path is inline
// (power_of_ten_fast.h) so that a caller's several evaluations overlap; the
// rest is out of line (power_of_ten_accurate.cpp).
#ifndef KT38IF_NUMERIC_POWER_OF_TEN_H
#define KT38IF_NUMERIC_POWER_OF_TEN_H

#include "numeric/power_of_ten_fast.h"

namespace kt38if::numeric {

// The slow path, for every y the fast path does not answer (out of its
// range, or undecided): the constants outside the accurate path's range, and
// the accurate path within it.
double power_of_ten_slow_path(double y) noexcept;

// The accurate path alone, which the tests also examine on its own: for
// 2^-56 <= |y| <= 324, 10^y correctly rounded, whatever the rounding.
double power_of_ten_accurate(double y) noexcept;

// 10^y rounded to nearest, ties to even, with gradual underflow; +inf above
// the largest double, +0 below half the smallest subnormal; NaN gives NaN,
// +inf gives +inf and -inf gives +0.  Keeps no state, writes no errno and
// raises no invalid, divide-by-zero or overflow exception for a normal
// result.  Two at a time, as the viscosity routine needs them.
[[gnu::always_inline]] inline void power_of_ten_pair(double y1, double y2, double* power1,
                                                     double* power2) noexcept {
  Pair power = {};
  const PairMask decided = power_of_ten_fast_pair(Pair{y1, y2}, &power);
  *power1 = decided[0] != 0 ? power[0] : power_of_ten_slow_path(y1);
  *power2 = decided[1] != 0 ? power[1] : power_of_ten_slow_path(y2);
}

inline double power_of_ten(double y) noexcept {
  double power = 0;
  double unused = 0;
  power_of_ten_pair(y, y, &power, &unused);
  return power;
}

}  // namespace kt38if::numeric

#endif
