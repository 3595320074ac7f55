// A Windows host may call the library from any thread, and with any x87
// precision control in that thread: an MSVC host keeps the 53 bits every
// thread starts with, a MinGW program sets 64 bits in its main thread, and
// some libraries set 24.  The results must be the same bits in every case,
// since the routines' arithmetic is SSE double arithmetic throughout.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "routines.h"

namespace kt38if::test {
namespace {

// Temperatures from 0.3 K, where the viscosity exponents are near the largest
// a double holds, to 3000 K; dense below 20 K.
std::vector<double> temperatures_k() {
  std::vector<double> grid;
  for (int step = 3; step < 2000; ++step) {
    grid.push_back(step * 0.01);
  }
  for (int step = 40; step <= 6000; ++step) {
    grid.push_back(step * 0.5);
  }
  return grid;
}

struct Composition {
  double x1;
  double x2;
};
constexpr Composition kCompositions[] = {{0.79, 0.21}, {1.0, 0.0}, {0.0, 1.0}, {-0.5, 1.5}};

// Every routine on every state of the grid, as the bits of each result.
std::vector<std::uint64_t> all_results() {
  const host::EntryPoints& lib = routines();
  const std::int64_t nspec = 2;
  const std::int64_t ivptr[3] = {1, 2, 3};
  const std::int64_t ixptr = 3;
  const std::int64_t ipptr = 1;
  std::int64_t iflag = 0;
  std::vector<std::uint64_t> bits;
  const auto keep = [&bits](double value) {
    std::uint64_t pattern = 0;
    std::memcpy(&pattern, &value, sizeof pattern);
    bits.push_back(pattern);
  };
  double rprops[2] = {};
  lib.pumolwts(nullptr, nullptr, rprops, &nspec, nullptr, &ipptr, nullptr);
  keep(rprops[0]);
  keep(rprops[1]);
  for (const Composition& x : kCompositions) {
    for (const double temperature_k : temperatures_k()) {
      const double rvars[4] = {temperature_k, 0.0, x.x1, x.x2};
      lib.puavmolw(rvars, &nspec, rprops, nullptr, &ixptr, &ipptr, &iflag);
      keep(rprops[0]);
      for (const kt38if_mixture_fn routine : {lib.pugenthm, lib.pughcapmcv, lib.pugvisc}) {
        routine(rvars, &nspec, rprops, nullptr, ivptr, &ipptr, nullptr);
        keep(rprops[0]);
      }
    }
  }
  return bits;
}

// The x87 precision-control field, bits 8 and 9 of the control word.
enum class X87Precision : std::uint16_t { k24 = 0x000, k53 = 0x200, k64 = 0x300 };

std::uint16_t x87_control_word() {
  std::uint16_t word = 0;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}

void set_x87_control_word(std::uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }

std::vector<std::uint64_t> results_with_precision(X87Precision precision) {
  const std::uint16_t saved = x87_control_word();
  set_x87_control_word(
      static_cast<std::uint16_t>((saved & ~0x300U) | static_cast<std::uint16_t>(precision)));
  std::vector<std::uint64_t> bits = all_results();
  set_x87_control_word(saved);
  return bits;
}

DWORD WINAPI worker(LPVOID results) {
  *static_cast<std::vector<std::uint64_t>*>(results) = all_results();
  return 0;
}

std::vector<std::uint64_t> results_from_worker_thread() {
  std::vector<std::uint64_t> bits;
  HANDLE thread = CreateThread(nullptr, 0, worker, &bits, 0, nullptr);
  EXPECT_NE(thread, nullptr);
  if (thread != nullptr) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  return bits;
}

std::size_t count_differences(const std::vector<std::uint64_t>& a,
                              const std::vector<std::uint64_t>& b) {
  if (a.size() != b.size()) {
    return a.size() > b.size() ? a.size() : b.size();
  }
  std::size_t differences = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    differences += a[i] != b[i] ? 1 : 0;
  }
  return differences;
}

TEST(ThreadAndPrecision, EveryThreadAndX87PrecisionGivesTheSameBits) {
  const std::vector<std::uint64_t> main_thread = all_results();
  EXPECT_EQ(count_differences(main_thread, results_from_worker_thread()), 0U) << "worker thread";
  EXPECT_EQ(count_differences(main_thread, results_with_precision(X87Precision::k24)), 0U)
      << "24-bit precision";
  EXPECT_EQ(count_differences(main_thread, results_with_precision(X87Precision::k53)), 0U)
      << "53-bit precision";
  EXPECT_EQ(count_differences(main_thread, results_with_precision(X87Precision::k64)), 0U)
      << "64-bit precision";
}

}  // namespace
}  // namespace kt38if::test
