// The routines keep no state: many threads calling all five at once, on their
// own arrays, get the results of a single thread bit for bit.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "routines.h"

namespace kt38if::test {
namespace {

constexpr int kTemperatures = 500;
using Results = std::array<double, 6>;  // M1, M2, M, h, cp, mu

// RVARS = (T, unused, x1, x2): IVPTR = (1, 2, 3), IXPTR = 3.
void call_all_into(const host::EntryPoints& lib, const double* rvars, Results& results) {
  const std::int64_t nspec = 2;
  const std::int64_t ivptr[3] = {1, 2, 3};
  const std::int64_t ixptr = 3;
  std::int64_t iflag = 0;
  const std::int64_t first = 1;
  const std::int64_t mean = 3;
  const std::int64_t enthalpy = 4;
  const std::int64_t heat_capacity = 5;
  const std::int64_t viscosity = 6;
  lib.pumolwts(nullptr, nullptr, results.data(), &nspec, nullptr, &first, nullptr);
  lib.puavmolw(rvars, &nspec, results.data(), nullptr, &ixptr, &mean, &iflag);
  lib.pugenthm(rvars, &nspec, results.data(), nullptr, ivptr, &enthalpy, nullptr);
  lib.pughcapmcv(rvars, &nspec, results.data(), nullptr, ivptr, &heat_capacity, nullptr);
  lib.pugvisc(rvars, &nspec, results.data(), nullptr, ivptr, &viscosity, nullptr);
}

Results call_all(const host::EntryPoints& lib, double temperature_k) {
  const double rvars[4] = {temperature_k, 0.0, 0.79, 0.21};
  Results results{};
  call_all_into(lib, rvars, results);
  return results;
}

double temperature_of(int index) { return 150.0 + 3.7 * index; }

TEST(Threads, ConcurrentCallsAgreeWithOneThread) {
  const host::EntryPoints& lib = routines();
  std::vector<Results> expected(kTemperatures);
  for (int i = 0; i < kTemperatures; ++i) {
    expected[i] = call_all(lib, temperature_of(i));
  }

  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kTemperatures; ++i) {
          // Threads walk the temperatures in different orders.
          const int index = (i * (2 * t + 1) + round) % kTemperatures;
          if (call_all(lib, temperature_of(index)) != expected[index]) {
            ++mismatches;
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(Threads, OneSharedReadOnlyStateWithSeparateResults) {
  const host::EntryPoints& lib = routines();
  const double shared_rvars[4] = {321.5, 0.0, 0.6, 0.4};
  Results expected{};
  call_all_into(lib, shared_rvars, expected);

  constexpr int kThreads = 8;
  constexpr int kCalls = 20000;
  // One result block per thread, a cache line apart.
  struct alignas(64) Slot {
    Results results;
  };
  std::vector<Slot> slots(kThreads);
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int call = 0; call < kCalls; ++call) {
        slots[t].results = Results{};
        call_all_into(lib, shared_rvars, slots[t].results);
        if (slots[t].results != expected) {
          ++mismatches;
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace kt38if::test
