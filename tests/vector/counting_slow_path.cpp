// The slow path of the power of ten, counted: the fast-path share test links
// the array loop's own sources with this in place of the library's entry
// (whose definition is compiled there under another name), so that it can
// tell how many lanes each kernel's fast path left undecided.
#include "counting_slow_path.h"

#include "numeric/power_of_ten.h"

namespace kt38if::numeric {

// power_of_ten_accurate.cpp's power_of_ten_slow_path, renamed by the build.
double power_of_ten_slow_path_uncounted(double y) noexcept;

namespace {
long long slow_path_calls = 0;
}  // namespace

double power_of_ten_slow_path(double y) noexcept {
  __atomic_add_fetch(&slow_path_calls, 1, __ATOMIC_RELAXED);
  return power_of_ten_slow_path_uncounted(y);
}

}  // namespace kt38if::numeric

namespace kt38if::test {

long long take_slow_path_calls() {
  return __atomic_exchange_n(&numeric::slow_path_calls, 0, __ATOMIC_RELAXED);
}

}  // namespace kt38if::test
