// A block the vector loop evaluates only in part: the lanes past the last
// value must hold values of the call (copies), never what the memory held
// before.  The stack the loop's block lands on is first filled with
// signalling NaNs, which any arithmetic on them flags as invalid; a call on
// ordinary states must then raise no invalid, divide-by-zero or overflow,
// as one call of the routine raises none.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fixed_calls.h"
#include "routines.h"
#include "vector_loop.h"

namespace kt38if::test {
namespace {

constexpr std::uint64_t kSignallingNan = 0x7ff4000000000001U;
constexpr int kProperties = 4;

// Fills the stack below the caller's frame, where the loop's block will
// lie, with signalling NaNs.
[[gnu::noinline]] void poison_stack() {
  volatile std::uint64_t filler[16384];
  for (volatile std::uint64_t& word : filler) {
    word = kSignallingNan;
  }
}

std::int64_t address_of(const void* pointer) {
  return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

// The property's routine, which the loop calls for a NaN result's lanes.
const void* routine_of(int property) {
  const host::EntryPoints& lib = routines();
  return property == 0   ? reinterpret_cast<const void*>(lib.pughcapmcv)
         : property == 1 ? reinterpret_cast<const void*>(lib.pugenthm)
         : property == 2 ? reinterpret_cast<const void*>(lib.pugvisc)
                         : reinterpret_cast<const void*>(lib.puavmolw);
}

int path_count() {
  int count = 0;
  while (vector_loop().path_name(count) != nullptr) {
    ++count;
  }
  return count;
}

TEST(VectorLoopTailLanes, EvaluateNoLeftoverMemory) {
  for (int path = 0; path < path_count(); ++path) {
    if (vector_loop().path_runs(path) == 0) {
      continue;
    }
    for (int property = 0; property < kProperties; ++property) {
      for (const std::int64_t count : {1, 3, 7, 9, 63, 65}) {
        for (const bool contiguous : {false, true}) {
          // The states side by side (a block's values gathered), or the
          // temperatures and the pairs of fractions each contiguous (whole
          // lanes where they lie, the rest a block).
          const std::vector<State> states(static_cast<std::size_t>(count),
                                          State{300.0, 0.79, 0.21});
          std::vector<double> temperatures(states.size(), 300.0);
          std::vector<double> pairs;
          for (std::size_t i = 0; i < states.size(); ++i) {
            pairs.insert(pairs.end(), {0.79, 0.21});
          }
          std::vector<double> out(states.size(), 0.0);
          constexpr auto kState = static_cast<std::int64_t>(sizeof(State));
          const std::int64_t layout[] = {
              1,
              0,
              count,
              sizeof(double),
              address_of(contiguous ? temperatures.data() : &states.data()->temperature_k),
              address_of(contiguous ? pairs.data() : &states.data()->x1),
              address_of(out.data()),
              count,
              contiguous ? static_cast<std::int64_t>(sizeof(double)) : kState,
              contiguous ? static_cast<std::int64_t>(2 * sizeof(double)) : kState,
              sizeof(double)};
          poison_stack();
          std::feclearexcept(FE_ALL_EXCEPT);
          ASSERT_EQ(vector_loop().vector(path, property, layout, routine_of(property)), 0);
          const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
          EXPECT_EQ(raised, 0) << vector_loop().path_name(path) << ", property " << property << ", "
                               << count << (contiguous ? " contiguous" : " side by side")
                               << " values: a lane past the last value was evaluated on "
                               << "what the memory held before";
          for (const double value : out) {
            ASSERT_EQ(value, out[0]) << vector_loop().path_name(path) << ", property " << property;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kt38if::test
