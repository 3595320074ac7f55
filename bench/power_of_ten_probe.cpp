// Each power of ten over the same exponents in a batch of its own, so that
// callgrind's inclusive counts give instructions per call exactly; see
// bench/callgrind_power_of_ten.sh.
#include <cmath>
#include <cstdio>
#include <vector>

#include "numeric/power_of_ten.h"
#include "power_of_ten_inputs.h"

namespace kt38if::bench {

constexpr int kRounds = 50;

#define KT38IF_POWER_BATCH(name, call)                                   \
  __attribute__((noinline)) double name(const std::vector<double>& ys) { \
    double sum = 0;                                                      \
    for (int round = 0; round < kRounds; ++round) {                      \
      for (double y : ys) {                                              \
        sum += call;                                                     \
      }                                                                  \
    }                                                                    \
    return sum;                                                          \
  }

KT38IF_POWER_BATCH(batch_power_of_ten, numeric::power_of_ten(y))
KT38IF_POWER_BATCH(batch_accurate_path, numeric::power_of_ten_accurate(y))
KT38IF_POWER_BATCH(batch_glibc_pow, std::pow(10.0, y))
KT38IF_POWER_BATCH(batch_glibc_exp10, exp10(y))

}  // namespace kt38if::bench

int main() {
  using namespace kt38if::bench;
  const std::vector<double> ys = uniform_exponents();
  double sum = 0;
  for (double (*batch)(const std::vector<double>&) :
       {batch_power_of_ten, batch_accurate_path, batch_glibc_pow, batch_glibc_exp10}) {
    sum += batch(ys);
  }
  std::printf("%zu calls per batch; checksum %.17g\n", ys.size() * kRounds, sum);
  return 0;
}
