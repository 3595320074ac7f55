// The workers' marks (array_loop.h), as a store-buffering litmus test.  A
// worker stores its mark, then reads whether the call has stopped; the
// caller stores "stopped", then waits for every mark to be clear.  With
// both stores sequentially consistent, a worker that saw the call still
// running is one the caller waits for, so whatever the worker wrote before
// clearing its mark is there when the wait returns.  A relaxed store of
// the mark lets the processor keep it in its store buffer past the
// worker's read (x86 does, ARM too): both then see the other's old value,
// and the wait returns while the worker still writes.  The two threads meet
// at a barrier each round, with a small varying lag, so that they run the
// two sequences at nearly the same moment; the test fails on the first
// round in which the caller returned before a running worker's write.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <thread>

#include "array_loop.h"

namespace kt38if::test {
namespace {

struct alignas(64) Line {
  std::int64_t value;
};

struct Shared {
  Line mark;
  Line stopped;
  Line written;
  Line arrived;
  Line worker_saw_running;
};

void spin(int rounds) {
  for (volatile int i = 0; i < rounds; ++i) {
  }
}

// Both threads leave their `meeting`-th barrier within a few cycles when
// each has a core; on a busy machine the one that waits long lets the other
// run.
void meet(Shared& shared, std::int64_t meeting) {
  __atomic_add_fetch(&shared.arrived.value, 1, __ATOMIC_ACQ_REL);
  for (int tries = 1; __atomic_load_n(&shared.arrived.value, __ATOMIC_ACQUIRE) < 2 * meeting;
       ++tries) {
    if (tries % 4096 == 0) {
      std::this_thread::yield();
    }
  }
}

TEST(ArrayLoopMarks, TheWaitReturnsOnlyAfterARunningWorkerIsDone) {
  constexpr std::int64_t kRounds = 200'000;
  Shared shared{};
  std::thread worker([&shared] {
    std::minstd_rand lag(1);
    for (std::int64_t round = 1; round <= kRounds; ++round) {
      meet(shared, 2 * round - 1);
      spin(static_cast<int>(lag() % 8));
      kt38if_array_mark(&shared.mark.value, 1);
      const bool running = __atomic_load_n(&shared.stopped.value, __ATOMIC_SEQ_CST) == 0;
      __atomic_store_n(&shared.worker_saw_running.value, running ? 1 : 0, __ATOMIC_RELAXED);
      if (running) {
        spin(50);
        __atomic_store_n(&shared.written.value, 1, __ATOMIC_RELAXED);
      }
      kt38if_array_mark(&shared.mark.value, 0);
      meet(shared, 2 * round);
    }
  });
  std::minstd_rand lag(2);
  std::int64_t early_returns = 0;
  std::int64_t running_rounds = 0;
  for (std::int64_t round = 1; round <= kRounds; ++round) {
    meet(shared, 2 * round - 1);
    spin(static_cast<int>(lag() % 8));
    __atomic_store_n(&shared.stopped.value, 1, __ATOMIC_SEQ_CST);
    kt38if_array_wait(&shared.mark.value, 1);
    const bool written = __atomic_load_n(&shared.written.value, __ATOMIC_RELAXED) != 0;
    meet(shared, 2 * round);
    // The worker is done with the round: its answer is final.
    const bool running = __atomic_load_n(&shared.worker_saw_running.value, __ATOMIC_RELAXED) != 0;
    running_rounds += running ? 1 : 0;
    early_returns += running && !written ? 1 : 0;
    __atomic_store_n(&shared.stopped.value, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&shared.written.value, 0, __ATOMIC_RELAXED);
  }
  worker.join();
  EXPECT_EQ(early_returns, 0) << "in " << early_returns << " of " << running_rounds
                              << " rounds whose worker saw the call running, the wait "
                              << "returned before the worker was done";
  RecordProperty("running_rounds", static_cast<int>(running_rounds));
}

}  // namespace
}  // namespace kt38if::test
