// The routines keep no state: many threads calling every routine at once,
// each on its own arrays and its own states, get the results of a single
// thread bit for bit.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "all_routines.h"
#include "routines.h"

namespace kt38if::test {
namespace {

constexpr int kTemperatures = 500;
using Results = AllResults;

// Thread t's own states: its own temperatures and its own fractions, so that
// a value one call left behind in shared storage is wrong for every other
// thread's next call.
struct State {
  double temperature_k;
  double x1;
  double x2;
};

State state_of(int thread, int index) {
  return {150.0 + 3.7 * index + 0.37 * thread, 0.79 - 0.09 * thread, 0.21 + 0.11 * thread};
}

Results call_all(const host::EntryPoints& lib, const State& state) {
  return call_all_routines(lib, state.temperature_k, state.x1, state.x2);
}

TEST(Threads, ConcurrentCallsAgreeWithOneThread) {
  const host::EntryPoints& lib = routines();
  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  std::vector<std::vector<Results>> expected(kThreads, std::vector<Results>(kTemperatures));
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kTemperatures; ++i) {
      expected[t][i] = call_all(lib, state_of(t, i));
    }
  }

  std::atomic<int> mismatches{0};
  std::atomic<int> waiting{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // All threads start together, so that their calls overlap.
      --waiting;
      while (waiting.load() > 0) {
        std::this_thread::yield();
      }
      for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kTemperatures; ++i) {
          // Threads walk their temperatures in different orders.
          const int index = (i * (2 * t + 1) + round) % kTemperatures;
          if (call_all(lib, state_of(t, index)) != expected[t][index]) {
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
  const Results expected = call_all_routines(lib, shared_rvars);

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
        slots[t].results = call_all_routines(lib, shared_rvars);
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
