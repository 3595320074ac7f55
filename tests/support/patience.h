// How long a test waits for work that runs at the machine's pace, by the
// rule of patience.py beside this file: what a quiet machine needs with a
// wide margin, times how much slower than a quiet machine this one runs
// now.  The factor is a fixed piece of CPU work timed once a process (the
// median of five runs) over its time on a quiet machine, never below 1;
// KT38IF_TEST_PATIENCE, when set, is the factor itself.  Under an emulator
// the work runs emulated too, so the limits grow with it.
#ifndef KT38IF_TESTS_SUPPORT_PATIENCE_H
#define KT38IF_TESTS_SUPPORT_PATIENCE_H

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace kt38if::test {

// What the work takes on a quiet machine: about 18 ms natively on a 2020s
// x86-64 core; a slower core only gets more patience.
constexpr double kQuietWorkSeconds = 0.04;

inline double work_seconds() {
  const auto started = std::chrono::steady_clock::now();
  volatile std::uint64_t total = 0;
  for (std::uint64_t i = 0; i < 50'000'000; ++i) {
    total = total + i * i;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

inline double patience_factor() {
  static const double factor = [] {
    const char* given = std::getenv("KT38IF_TEST_PATIENCE");  // NOLINT(concurrency-mt-unsafe)
    if (given != nullptr && *given != '\0') {
      return std::max(1.0, std::strtod(given, nullptr));
    }
    std::array<double, 5> times{};
    for (double& time : times) {
      time = work_seconds();
    }
    std::sort(times.begin(), times.end());
    return std::max(1.0, times[2] / kQuietWorkSeconds);
  }();
  return factor;
}

// The limit for work that a quiet machine ends well within `quiet`.
inline std::chrono::milliseconds patience_limit(std::chrono::seconds quiet) {
  return std::chrono::milliseconds(
      static_cast<std::int64_t>(static_cast<double>(quiet.count()) * 1000.0 * patience_factor()));
}

}  // namespace kt38if::test

#endif
