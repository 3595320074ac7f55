// The Python package's array loop, mapped by a test loader from its own
// file (an ARM64 DLL, a macOS dylib) and given the routines resolved from the
// library's file, mapped the same way (mapped_image.h of each loader names
// the loader and the files): for every mixture
// routine of the routine table and the mean molecular weight, every element
// it stores is, bit for bit, what one call of the routine returns for it,
// over strided and broadcast layouts; an NDIM past 64 writes nothing; the
// wait of a call's threads returns once every worker's mark is clear.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "array_loop.h"
#include "mapped_image.h"
#include "routine_table.h"

namespace kt38if::test {
namespace {

std::string path_from(const char* variable) {
  const char* path = std::getenv(variable);
  return path == nullptr ? std::string() : std::string(path);
}

std::uint64_t bits(double value) {
  std::uint64_t out = 0;
  std::memcpy(&out, &value, sizeof out);
  return out;
}

class ArrayLoop : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    library_ = new mapped::Image(path_from(mapped::kLibrary));
    loop_ = new mapped::Image(path_from(mapped::kArrayLoop));
  }
  static void TearDownTestSuite() {
    delete loop_;
    delete library_;
  }

  template <typename Function>
  static Function from_loop(const char* name) {
    return reinterpret_cast<Function>(mapped::exported(*loop_, name));
  }
  static kt38if_mixture_fn routine(const char* name) {
    return reinterpret_cast<kt38if_mixture_fn>(mapped::exported(*library_, name));
  }

  // One direct call: RVARS = (T, unused, x1, x2), the result at RPROPS(1).
  static double single_call(kt38if_mixture_fn mixture, double temperature_k, double x1, double x2) {
    double rvars[4] = {temperature_k, 0.0, x1, x2};
    double rprops[1] = {0.0};
    const std::int64_t nspec = 2;
    const std::int64_t ivptr[3] = {1, 2, 3};
    const std::int64_t ipptr = 1;
    std::int64_t iflag = 0;
    mixture(rvars, &nspec, rprops, nullptr, ivptr, &ipptr, &iflag);
    return rprops[0];
  }

  static mapped::Image* library_;
  static mapped::Image* loop_;
};

mapped::Image* ArrayLoop::library_ = nullptr;
mapped::Image* ArrayLoop::loop_ = nullptr;

// The loop's LAYOUT for the elements 0 <= n < END of arrays of SHAPE: the
// species stride, the three arrays' addresses, then the extents and each
// array's strides in bytes.
std::vector<std::int64_t> layout(const std::vector<std::int64_t>& shape, std::int64_t end,
                                 std::int64_t species_stride, const void* temperatures,
                                 const std::vector<std::int64_t>& temperature_strides,
                                 const void* fractions,
                                 const std::vector<std::int64_t>& fraction_strides, void* out,
                                 const std::vector<std::int64_t>& out_strides) {
  std::vector<std::int64_t> packed = {
      static_cast<std::int64_t>(shape.size()),
      0,
      end,
      species_stride,
      static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(temperatures)),
      static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(fractions)),
      static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(out))};
  for (const auto* part : {&shape, &temperature_strides, &fraction_strides, &out_strides}) {
    packed.insert(packed.end(), part->begin(), part->end());
  }
  return packed;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST_F(ArrayLoop, StridedTemperaturesAndBroadcastFractionsMatchSingleCalls) {
  const auto mixture = from_loop<decltype(&kt38if_array_mixture)>("kt38if_array_mixture");
  // Temperatures every second double (stride 16), one row of fractions
  // broadcast over the 2 x 3 shape (strides 0), the pair 8 bytes apart.
  const double temperatures[12] = {300, -1, 1500, -1, 0.25, -1, -40, -1, kInf, -1, kNaN, -1};
  const double fractions[2] = {0.7, 0.35};
  std::size_t mixtures = 0;
  for (const host::Routine& routine_of_table : host::kRoutines) {
    if (routine_of_table.arguments != host::ArgumentKind::kMixture) {
      continue;
    }
    ++mixtures;
    const char* const name = routine_of_table.name;
    std::vector<double> out(7, -7.0);
    const std::vector<std::int64_t> packed =
        layout({2, 3}, 6, 8, temperatures, {48, 16}, fractions, {0, 0}, out.data(), {24, 8});
    ASSERT_EQ(mixture(routine(name), packed.data()), 0);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(bits(out[i]),
                bits(single_call(routine(name), temperatures[2 * static_cast<std::size_t>(i)], 0.7,
                                 0.35)))
          << name << " element " << i;
    }
    EXPECT_EQ(out[6], -7.0) << name << ": written past the last element";
    const auto one = from_loop<decltype(&kt38if_array_mixture_one)>("kt38if_array_mixture_one");
    EXPECT_EQ(bits(one(routine(name), 300.0, 0.7, 0.35)),
              bits(single_call(routine(name), 300.0, 0.7, 0.35)))
        << name;
  }
  EXPECT_EQ(mixtures, host::count_of(host::ArgumentKind::kMixture));
  EXPECT_GT(mixtures, 0U);
}

TEST_F(ArrayLoop, MeanMolecularWeightsMatchSingleCalls) {
  const auto mean = from_loop<decltype(&kt38if_array_mean_molecular_weight)>(
      "kt38if_array_mean_molecular_weight");
  const auto one = from_loop<decltype(&kt38if_array_mean_molecular_weight_one)>(
      "kt38if_array_mean_molecular_weight_one");
  std::size_t means = 0;
  for (const host::Routine& routine_of_table : host::kRoutines) {
    if (routine_of_table.arguments != host::ArgumentKind::kMeanMolecularWeight) {
      continue;
    }
    ++means;
    const auto puavmolw =
        reinterpret_cast<kt38if_puavmolw_fn>(mapped::exported(*library_, routine_of_table.name));
    // Three pairs, the two fractions of a pair 24 bytes apart (species stride).
    const double fractions[6] = {0.79, 1.0, -0.5, 0.21, 0.0, 1.5};
    double out[3] = {};
    const std::vector<std::int64_t> packed =
        layout({3}, 3, 24, nullptr, {0}, fractions, {8}, out, {8});
    ASSERT_EQ(mean(puavmolw, packed.data()), 0) << routine_of_table.name;
    for (int i = 0; i < 3; ++i) {
      double rvars[2] = {fractions[i], fractions[i + 3]};
      double rprops[1] = {0.0};
      const std::int64_t nspec = 2;
      const std::int64_t ixptr = 1;
      const std::int64_t ipptr = 1;
      std::int64_t iflag = 0;
      puavmolw(rvars, &nspec, rprops, nullptr, &ixptr, &ipptr, &iflag);
      EXPECT_EQ(bits(out[i]), bits(rprops[0])) << routine_of_table.name << " element " << i;
      EXPECT_EQ(bits(one(puavmolw, fractions[i], fractions[i + 3])), bits(rprops[0]))
          << routine_of_table.name << " " << i;
    }
  }
  EXPECT_EQ(means, host::count_of(host::ArgumentKind::kMeanMolecularWeight));
  EXPECT_GT(means, 0U);
}

TEST_F(ArrayLoop, RefusesMoreThan64DimensionsWritingNothing) {
  const auto mixture = from_loop<decltype(&kt38if_array_mixture)>("kt38if_array_mixture");
  const std::vector<std::int64_t> shape(65, 1);
  const std::vector<std::int64_t> strides(65, 0);
  const double temperature = 300.0;
  const double fractions[2] = {0.79, 0.21};
  double out = -7.0;
  const std::vector<std::int64_t> packed =
      layout(shape, 1, 8, &temperature, strides, fractions, strides, &out, strides);
  for (const host::Routine& routine_of_table : host::kRoutines) {
    if (routine_of_table.arguments == host::ArgumentKind::kMixture) {
      EXPECT_EQ(mixture(routine(routine_of_table.name), packed.data()), -1)
          << routine_of_table.name;
    }
  }
  EXPECT_EQ(out, -7.0);
}

TEST_F(ArrayLoop, WaitReturnsOnlyOnceEveryMarkIsClear) {
  const auto mark = from_loop<decltype(&kt38if_array_mark)>("kt38if_array_mark");
  const auto wait = from_loop<decltype(&kt38if_array_wait)>("kt38if_array_wait");
  std::int64_t marks[3] = {0, 0, 0};
  wait(marks, 3);
  // The last of three marks set, and cleared by another thread some
  // thousands of iterations after the wait began.
  mark(&marks[2], 1);
  EXPECT_EQ(marks[2], 1);
  std::atomic<bool> waiting{false};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    while (!waiting.load()) {
    }
    for (volatile int spin = 0; spin < 100000; spin = spin + 1) {
    }
    done.store(true);
    mark(&marks[2], 0);
  });
  waiting.store(true);
  wait(marks, 3);
  EXPECT_TRUE(done.load()) << "the wait returned before the worker cleared its mark";
  worker.join();
  EXPECT_EQ(marks[2], 0);
}

}  // namespace
}  // namespace kt38if::test
