// The Python package's vector loop, every path forced one at a time: the
// same-bits digest through it, and the bits of one routine call per value
// for 10^7 values per routine spread over the whole double range (NaN,
// infinities, subnormals, T <= 0, zero and negative fractions), through
// strided and broadcast layouts as well.  A path this processor lacks is
// skipped, and says so.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "all_routines.h"
#include "fixed_calls.h"
#include "routines.h"
#include "vector_loop.h"

namespace kt38if::test {
namespace {

// The vector loop's numbering of the routines: the routine table's
// "vector" column (routine_list.h).  kProperties lists them by number.
enum Property : int {
  kHeatCapacity = KT38IF_VECTOR_PUGHCAPMCV,
  kEnthalpy = KT38IF_VECTOR_PUGENTHM,
  kViscosity = KT38IF_VECTOR_PUGVISC,
  kMeanMolecularWeight = KT38IF_VECTOR_PUAVMOLW
};
constexpr Property kProperties[] = {kHeatCapacity, kEnthalpy, kViscosity, kMeanMolecularWeight};

constexpr bool listed_by_number() {
  for (std::size_t i = 0; i < std::size(kProperties); ++i) {
    if (static_cast<std::size_t>(kProperties[i]) != i) {
      return false;
    }
  }
  return std::size(kProperties) == KT38IF_VECTOR_ROUTINE_COUNT;
}
static_assert(listed_by_number(),
              "the vector loop numbers a routine (src/routines.json's vector column) that "
              "kProperties does not list, or lists them out of their order");

// The vector loop's number of the routine NAME, or -1 when it has none.
int vector_number(const char* name) {
#define KT38IF_VECTOR_NUMBER(routine, member, number) \
  if (std::strcmp(name, #routine) == 0) {             \
    return number;                                    \
  }
  KT38IF_VECTOR_ROUTINES(KT38IF_VECTOR_NUMBER)
#undef KT38IF_VECTOR_NUMBER
  return -1;
}

const char* property_name(Property property) {
  switch (property) {
    case kHeatCapacity:
      return "heat capacity";
    case kEnthalpy:
      return "enthalpy";
    case kViscosity:
      return "viscosity";
    case kMeanMolecularWeight:
      return "mean molecular weight";
  }
  ADD_FAILURE() << "the vector loop's routine " << static_cast<int>(property)
                << " is none this test knows";
  return "?";
}

// The property's result of one call of its routine.
double one_call(Property property, const State& state) {
  const host::EntryPoints& lib = routines();
  const double rvars[4] = {state.temperature_k, 0.0, state.x1, state.x2};
  const std::int64_t nspec = 2;
  const std::int64_t ivptr[3] = {1, 2, 3};
  const std::int64_t ixptr = 3;
  const std::int64_t ipptr = 1;
  std::int64_t iflag = 0;
  double result = 0.0;
  switch (property) {
    case kHeatCapacity:
      lib.pughcapmcv(rvars, &nspec, &result, nullptr, ivptr, &ipptr, nullptr);
      break;
    case kEnthalpy:
      lib.pugenthm(rvars, &nspec, &result, nullptr, ivptr, &ipptr, nullptr);
      break;
    case kViscosity:
      lib.pugvisc(rvars, &nspec, &result, nullptr, ivptr, &ipptr, nullptr);
      break;
    case kMeanMolecularWeight:
      lib.puavmolw(rvars, &nspec, &result, nullptr, &ixptr, &ipptr, &iflag);
      break;
    default:
      ADD_FAILURE() << "the vector loop's routine " << static_cast<int>(property)
                    << " is none this test knows how to call";
  }
  return result;
}

// The routine the vector loop calls for a property's NaN results.
const void* routine_of(Property property) {
  const host::EntryPoints& lib = routines();
  switch (property) {
    case kHeatCapacity:
      return reinterpret_cast<const void*>(lib.pughcapmcv);
    case kEnthalpy:
      return reinterpret_cast<const void*>(lib.pugenthm);
    case kViscosity:
      return reinterpret_cast<const void*>(lib.pugvisc);
    case kMeanMolecularWeight:
      return reinterpret_cast<const void*>(lib.puavmolw);
  }
  return nullptr;
}

// The calling loop over `layout`, one call of the property's routine an
// element: what the vector loop's bits are held to.
int calling_loop(Property property, const std::int64_t* layout) {
  const host::EntryPoints& lib = routines();
  if (property == kMeanMolecularWeight) {
    return vector_loop().mean_molecular_weight(lib.puavmolw, layout);
  }
  const kt38if_mixture_fn routine = property == kHeatCapacity ? lib.pughcapmcv
                                    : property == kEnthalpy   ? lib.pugenthm
                                                              : lib.pugvisc;
  return vector_loop().mixture(routine, layout);
}

double from_bits(std::uint64_t bits) {
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::uint64_t bits_of(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

std::int64_t address_of(const void* pointer) {
  return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

// One axis over `states` (T, x1, x2 side by side) into `out`.
std::vector<std::int64_t> contiguous_layout(const std::vector<State>& states,
                                            std::vector<double>& out) {
  constexpr auto kState = static_cast<std::int64_t>(sizeof(State));
  const auto count = static_cast<std::int64_t>(states.size());
  return {1,
          0,
          count,
          sizeof(double),
          address_of(&states.data()->temperature_k),
          address_of(&states.data()->x1),
          address_of(out.data()),
          count,
          kState,
          kState,
          sizeof(double)};
}

// How through_path lays the states out: as the State structs themselves
// (strides the loop gathers a block at a time), or as the arrays the loop
// reads in place, the temperatures in one array and the fractions as pairs
// side by side (shape (n, 2)) or as one array per species.
enum class Arrays { kStructs, kPairs, kEachSpecies };
constexpr Arrays kEveryArrays[] = {Arrays::kStructs, Arrays::kPairs, Arrays::kEachSpecies};

std::vector<double> through_path(int path, Property property, const std::vector<State>& states,
                                 Arrays arrays = Arrays::kStructs) {
  std::vector<double> out(states.size(), from_bits(0x7ff4dead0000beefU));
  std::vector<std::int64_t> layout = contiguous_layout(states, out);
  const std::size_t count = states.size();
  std::vector<double> temperatures(count);
  std::vector<double> fractions(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    temperatures[i] = states[i].temperature_k;
    const bool pairs = arrays == Arrays::kPairs;
    fractions[pairs ? 2 * i : i] = states[i].x1;
    fractions[pairs ? 2 * i + 1 : count + i] = states[i].x2;
  }
  if (arrays != Arrays::kStructs) {
    const bool pairs = arrays == Arrays::kPairs;
    constexpr auto kDouble = static_cast<std::int64_t>(sizeof(double));
    layout[3] = pairs ? kDouble : static_cast<std::int64_t>(count) * kDouble;
    layout[4] = address_of(temperatures.data());
    layout[5] = address_of(fractions.data());
    layout[8] = kDouble;
    layout[9] = pairs ? 2 * kDouble : kDouble;
  }
  EXPECT_EQ(vector_loop().vector(path, property, layout.data(), routine_of(property)), 0);
  return out;
}

class VectorPath : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    const char* name = vector_loop().path_name(GetParam());
    ASSERT_NE(name, nullptr) << "no path " << GetParam();
    if (vector_loop().path_runs(GetParam()) == 0) {
      GTEST_SKIP() << "this processor lacks the " << name << " path: not tested here";
    }
  }
};

void expect_the_digest(int path, Arrays arrays);

// The digest of the fixed calls, each routine's results taken from the
// vector loop but the molecular weights, which depend on no state, in each
// way of laying out the arrays.
TEST_P(VectorPath, GivesTheDigest) {
  for (const Arrays arrays : kEveryArrays) {
    SCOPED_TRACE(static_cast<int>(arrays));
    expect_the_digest(GetParam(), arrays);
  }
}

void expect_the_digest(int path, Arrays arrays) {
  const std::vector<State> states = fixed_states();
  std::vector<std::vector<double>> by_property;
  for (const Property property : kProperties) {
    by_property.push_back(through_path(path, property, states, arrays));
  }
  const AllResults first = call_all_routines(routines(), 300.0, 0.79, 0.21);
  std::vector<std::uint64_t> bits = {canonical_bits(first.molecular_weight_g_per_mol(0)),
                                     canonical_bits(first.molecular_weight_g_per_mol(1))};
  for (std::size_t i = 0; i < states.size(); ++i) {
    // A routine the loop has no number for is called once per value, as
    // the package calls it; every other takes its own path, never another's.
    const AllResults one =
        call_all_routines(routines(), states[i].temperature_k, states[i].x1, states[i].x2);
    std::size_t at = 0;
    for (const host::Routine& r : host::kRoutines) {
      at += results_of(r.arguments);
      if (r.arguments == host::ArgumentKind::kMolecularWeights) {
        continue;
      }
      const int number = vector_number(r.name);
      bits.push_back(canonical_bits(number < 0 ? one.values[at - 1]
                                               : by_property[static_cast<std::size_t>(number)][i]));
    }
  }
  // Every routine the loop numbers is in the table: a name that found no
  // number would have left the loop untested.
  std::size_t from_the_loop = 0;
  for (const host::Routine& r : host::kRoutines) {
    from_the_loop += vector_number(r.name) >= 0 ? 1 : 0;
  }
  EXPECT_EQ(from_the_loop, std::size(kProperties));
  EXPECT_EQ(digest(bits), kExpectedDigest) << std::hex << "digest 0x" << digest(bits);
}

// Values over the whole double range: a quarter of each state's reals are
// random bit patterns (every sign, binade, subnormal, infinity and NaN),
// the rest drawn around the cases that matter: temperatures of every
// magnitude and both signs, exactly the species' B (a zero exponent), 0 and
// -0, and fractions of either sign, 0, 1 and beyond.
class WideValues {
 public:
  explicit WideValues(std::uint64_t seed) : generator_(seed) {}

  State next() { return {temperature(), fraction(), fraction()}; }

 private:
  double temperature() {
    static constexpr double kSpecial[] = {0.0,
                                          -0.0,
                                          46.14,
                                          51.5,
                                          273.15,
                                          1e-300,
                                          -1e-310,
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          std::numeric_limits<double>::quiet_NaN()};
    switch (generator_() % 8) {
      case 0:
      case 1:
        return from_bits(generator_());
      case 2:
        return kSpecial[generator_() % std::size(kSpecial)];
      case 3:
        return magnitude();
      default:
        return 1.0 + 3000.0 * unit();  // the routines' own range
    }
  }

  double fraction() {
    switch (generator_() % 8) {
      case 0:
        return from_bits(generator_());
      case 1:
        return (generator_() & 1) != 0 ? 0.0 : -0.0;
      case 2:
        return magnitude();
      default:
        return 2.0 * unit() - 0.5;
    }
  }

  // Any sign and any exponent of a normal or subnormal double.
  double magnitude() {
    return from_bits((generator_() & 0x800fffffffffffffU) | ((generator_() % 2047) << 52U));
  }

  double unit() { return static_cast<double>(generator_() >> 11U) * 0x1p-53; }

  std::mt19937_64 generator_;
};

// 10^7 values for each routine, in chunks, each value's bits against one
// call, a NaN's sign and payload included.
TEST_P(VectorPath, GivesOneCallsBitsOverTheWholeRange) {
  constexpr std::size_t kValues = 10'000'000;
  constexpr std::size_t kChunk = 1U << 18U;
  for (const Property property : kProperties) {
    WideValues values(0x7665637400000000U + static_cast<std::uint64_t>(property));
    std::size_t differing = 0;
    std::vector<State> states(kChunk);
    for (std::size_t done = 0; done < kValues; done += kChunk) {
      for (State& state : states) {
        state = values.next();
      }
      // Each chunk in the next way of laying out the arrays.
      const Arrays arrays = kEveryArrays[(done / kChunk) % std::size(kEveryArrays)];
      const std::vector<double> out = through_path(GetParam(), property, states, arrays);
      for (std::size_t i = 0; i < kChunk; ++i) {
        const double expected = one_call(property, states[i]);
        if (bits_of(out[i]) != bits_of(expected)) {
          if (++differing <= 5) {
            ADD_FAILURE() << property_name(property) << std::hexfloat
                          << " at T = " << states[i].temperature_k << ", x = (" << states[i].x1
                          << ", " << states[i].x2 << "): " << out[i] << ", one call " << expected;
          }
        }
      }
    }
    EXPECT_EQ(differing, 0U) << property_name(property);
  }
}

// A NaN result carries the payload and sign one call gives it, bit for bit,
// whichever operands are NaN: every operation takes its operands in the
// routine's order.  Quiet and signalling NaNs of either sign, each with a
// payload of its own, beside numbers that make a NaN of their own (0 * inf)
// or pass one on.
TEST_P(VectorPath, CarriesTheRoutinesNaN) {
  const double inf = std::numeric_limits<double>::infinity();
  const double temperatures[] = {300.0,
                                 0.0,
                                 inf,
                                 from_bits(0x7ff8000000000a01U),
                                 from_bits(0xfff8000000000a02U),
                                 from_bits(0x7ff0000000000a03U)};
  const double fractions[] = {0.79,
                              0.0,
                              -inf,
                              from_bits(0x7ff8000000000b01U),
                              from_bits(0xfff8000000000b02U),
                              from_bits(0x7ff0000000000b03U)};
  std::vector<State> states;
  for (const double t : temperatures) {
    for (const double x1 : fractions) {
      for (const double x2 : fractions) {
        states.push_back({t, x1, -x2});
      }
    }
  }
  for (const Arrays arrays : kEveryArrays) {
    for (const Property property : kProperties) {
      const std::vector<double> out = through_path(GetParam(), property, states, arrays);
      for (std::size_t i = 0; i < states.size(); ++i) {
        const double expected = one_call(property, states[i]);
        EXPECT_EQ(bits_of(out[i]), bits_of(expected))
            << std::hex << property_name(property) << ", arrays " << static_cast<int>(arrays)
            << ": T, x1, x2 = " << bits_of(states[i].temperature_k) << ", " << bits_of(states[i].x1)
            << ", " << bits_of(states[i].x2);
      }
    }
  }
}

// Strided, reversed and broadcast operands, and counts about a block's
// edges, against the loop that calls the routine per element.
TEST_P(VectorPath, WalksEveryLayoutAsTheCallingLoop) {
  WideValues values(0x6c61796f7574U);
  for (const std::int64_t rows : {1, 3}) {
    for (const std::int64_t columns : {1, 2, 7, 63, 64, 65, 130}) {
      // T along the columns only (broadcast over rows, reversed), fractions
      // as a Fortran-order array of pairs, OUT with a gap between elements.
      std::vector<double> temperatures(static_cast<std::size_t>(columns));
      std::vector<double> fractions(static_cast<std::size_t>(2 * rows * columns));
      for (double& t : temperatures) {
        t = values.next().temperature_k;
      }
      for (double& x : fractions) {
        x = values.next().x1;
      }
      const std::int64_t count = rows * columns;
      // OUT, and 8 doubles past it that nothing may write.
      std::vector<double> vector_out(static_cast<std::size_t>(2 * count + 8), 0.5);
      std::vector<double> calling_out(vector_out);
      const auto layout_for = [&](std::vector<double>& out) {
        return std::vector<std::int64_t>{
            2, 0, count, static_cast<std::int64_t>(rows * columns * sizeof(double)),
            address_of(&temperatures.back()), address_of(fractions.data()), address_of(out.data()),
            rows, columns,
            // T: broadcast over rows, walked backwards along columns.
            0, -static_cast<std::int64_t>(sizeof(double)),
            // fractions[species][column][row]
            sizeof(double), static_cast<std::int64_t>(rows * sizeof(double)),
            // OUT: every other double, the gaps left alone
            static_cast<std::int64_t>(2 * columns * sizeof(double)), 2 * sizeof(double)};
      };
      for (const Property property : kProperties) {
        const std::vector<std::int64_t> vector_layout = layout_for(vector_out);
        const std::vector<std::int64_t> calling_layout = layout_for(calling_out);
        std::vector<std::int64_t> vector_layout_used = vector_layout;
        if (property == kMeanMolecularWeight) {
          // No temperatures to read, as the package passes them: address 0,
          // strides 0.
          vector_layout_used[4] = 0;
          vector_layout_used[9] = vector_layout_used[10] = 0;
        }
        ASSERT_EQ(vector_loop().vector(GetParam(), property, vector_layout_used.data(),
                                       routine_of(property)),
                  0);
        ASSERT_EQ(calling_loop(property, calling_layout.data()), 0);
        for (std::size_t i = 0; i < vector_out.size(); ++i) {
          ASSERT_EQ(bits_of(vector_out[i]), bits_of(calling_out[i]))
              << property_name(property) << ", " << rows << " x " << columns << ", double " << i;
        }
      }
    }
  }
}

#if defined(__linux__)
// Bytes that end where an inaccessible page begins, so that a read or write
// past the end faults.
class BeforeAGuardPage {
 public:
  explicit BeforeAGuardPage(std::size_t bytes) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    pages_ = (bytes + page - 1) / page * page;
    void* mapped =
        mmap(nullptr, pages_ + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(mapped, MAP_FAILED);
    base_ = static_cast<char*>(mapped);
    EXPECT_EQ(mprotect(base_ + pages_, page, PROT_NONE), 0);
    end_ = base_ + pages_;
    page_ = page;
  }
  BeforeAGuardPage(const BeforeAGuardPage&) = delete;
  BeforeAGuardPage& operator=(const BeforeAGuardPage&) = delete;
  ~BeforeAGuardPage() { munmap(base_, pages_ + page_); }
  // The last `bytes` bytes before the guard.
  char* last(std::size_t bytes) const { return end_ - bytes; }

 private:
  char* base_ = nullptr;
  char* end_ = nullptr;
  std::size_t pages_ = 0;
  std::size_t page_ = 0;
};
#endif

// How the fractions of a row lie, as the loop reads them in place or not:
// one pair for the row, pairs side by side (shape (n, 2)), one array per
// species, and pairs two doubles apart whose second species lies elsewhere
// (a row the loop must not take for pairs side by side).
enum class RowFractions { kOnePair, kPairs, kEachSpecies, kApart };

// The rows the loop reads in place, with every count about a lane's edges:
// one temperature, an array of them or every other double of one, each way
// of laying the fractions;
// OUT apart, or OUT the temperatures themselves; every array at an odd
// address, and on Linux each ending 3 bytes before an inaccessible page,
// so that a read or write past an array's end faults.  Against the calling
// loop on the same values, bit for bit, and nothing written past OUT.
TEST_P(VectorPath, ReadsRowsWhereTheyLie) {
  WideValues values(0x696e706c616365U);
  constexpr auto kDouble = static_cast<std::int64_t>(sizeof(double));
  for (std::int64_t count = 1; count <= 35; count += count < 19 ? 1 : 16) {
    const auto n = static_cast<std::size_t>(count);
    // One temperature, an array of them, or every other double of one
    // (which the loop must not read as contiguous).
    for (const int t_step : {0, 1, 2}) {
      const bool one_t = t_step == 0;
      for (const RowFractions fractions : {RowFractions::kOnePair, RowFractions::kPairs,
                                           RowFractions::kEachSpecies, RowFractions::kApart}) {
        for (const bool out_is_t : {false, true}) {
          if (out_is_t && t_step != 1) {
            continue;
          }
          const std::size_t t_bytes =
              (one_t ? 1 : static_cast<std::size_t>(t_step) * n) * sizeof(double);
          const std::size_t x_doubles = fractions == RowFractions::kOnePair ? 2
                                        : fractions == RowFractions::kApart ? 4 * n
                                                                            : 2 * n;
          const std::size_t x_bytes = x_doubles * sizeof(double);
          const std::size_t out_bytes = n * sizeof(double);
#if defined(__linux__)
          const BeforeAGuardPage t_memory(t_bytes + 8);
          const BeforeAGuardPage x_memory(x_bytes + 8);
          const BeforeAGuardPage out_memory(out_bytes + 8);
          // Odd addresses, each array ending 3 bytes before its guard: a
          // double read or written past the end faults.
          char* const t_at = t_memory.last(t_bytes + 3);
          char* const x_at = x_memory.last(x_bytes + 3);
          char* const out_at = out_memory.last(out_bytes + 3);
#else
          std::vector<char> t_buffer(t_bytes + 3);
          std::vector<char> x_buffer(x_bytes + 3);
          std::vector<char> out_buffer(out_bytes + 3);
          char* const t_at = t_buffer.data() + 3;
          char* const x_at = x_buffer.data() + 3;
          char* const out_at = out_buffer.data() + 3;
#endif
          for (std::size_t i = 0; i < t_bytes / sizeof(double); ++i) {
            const double t = values.next().temperature_k;
            std::memcpy(t_at + i * sizeof(double), &t, sizeof t);
          }
          for (std::size_t i = 0; i < x_doubles; ++i) {
            const double x = values.next().x1;
            std::memcpy(x_at + i * sizeof(double), &x, sizeof x);
          }
          const std::vector<char> t_before(t_at, t_at + t_bytes);
          char* const vector_out = out_is_t ? t_at : out_at;
          const std::int64_t species_stride = fractions == RowFractions::kPairs ? kDouble
                                              : fractions == RowFractions::kOnePair
                                                  ? kDouble
                                                  : static_cast<std::int64_t>(x_bytes / 2);
          const std::int64_t fraction_step = fractions == RowFractions::kOnePair ? 0
                                             : fractions == RowFractions::kEachSpecies
                                                 ? kDouble
                                                 : 2 * kDouble;
          const std::vector<std::int64_t> layout = {1,
                                                    0,
                                                    count,
                                                    species_stride,
                                                    address_of(t_at),
                                                    address_of(x_at),
                                                    address_of(vector_out),
                                                    count,
                                                    t_step * kDouble,
                                                    fraction_step,
                                                    kDouble};
          std::vector<double> calling_out(n);
          std::vector<std::int64_t> calling_layout = layout;
          calling_layout[4] = address_of(t_before.data());
          calling_layout[6] = address_of(calling_out.data());
          for (const Property property : kProperties) {
            std::memcpy(t_at, t_before.data(), t_bytes);
            if (property == kMeanMolecularWeight && out_is_t) {
              continue;
            }
            if (!out_is_t) {
              for (std::size_t i = 0; i < n; ++i) {
                const double sentinel = from_bits(0x7ff4dead0000beefU + i);
                std::memcpy(out_at + i * sizeof(double), &sentinel, sizeof sentinel);
              }
            }
            ASSERT_EQ(
                vector_loop().vector(GetParam(), property, layout.data(), routine_of(property)), 0);
            ASSERT_EQ(calling_loop(property, calling_layout.data()), 0);
            const std::string where =
                std::string(property_name(property)) + ", " + std::to_string(count) +
                " values, T " + std::to_string(t_step) + " apart, fractions kind " +
                std::to_string(static_cast<int>(fractions)) + (out_is_t ? ", OUT is T" : "");
            for (std::size_t i = 0; i < n; ++i) {
              double got = 0;
              std::memcpy(&got, vector_out + i * sizeof(double), sizeof got);
              ASSERT_EQ(bits_of(got), bits_of(calling_out[i])) << where << ", " << i;
            }
          }
        }
      }
    }
  }
}

std::string path_name(const testing::TestParamInfo<int>& info) {
  const char* name = vector_loop().path_name(info.param);
  return name != nullptr ? name : "path" + std::to_string(info.param);
}

int path_count() {
  int count = 0;
  while (vector_loop().path_name(count) != nullptr) {
    ++count;
  }
  return count;
}

INSTANTIATE_TEST_SUITE_P(EveryPath, VectorPath, testing::Range(0, path_count()), path_name);

// A path or routine the loop does not have computes nothing and writes
// nothing; the path the package takes is one that runs.
TEST(VectorLoop, RefusesWhatItLacks) {
  std::vector<State> states = {{300.0, 0.79, 0.21}};
  std::vector<double> out = {0.25};
  const std::vector<std::int64_t> layout = contiguous_layout(states, out);
  for (const int path : {-1, path_count(), 1 << 30}) {
    EXPECT_EQ(vector_loop().vector(path, kViscosity, layout.data(), routine_of(kViscosity)), -2)
        << path;
  }
  for (const int property : {-1, 4}) {
    EXPECT_EQ(vector_loop().vector(0, property, layout.data(), routine_of(kViscosity)), -2)
        << property;
  }
  for (int path = 0; path < path_count(); ++path) {
    if (vector_loop().path_runs(path) == 0) {
      EXPECT_EQ(vector_loop().vector(path, kViscosity, layout.data(), routine_of(kViscosity)), -2)
          << path;
    }
  }
  EXPECT_EQ(vector_loop().vector(0, kViscosity, layout.data(), nullptr), -2);
  EXPECT_EQ(out[0], 0.25);
  EXPECT_NE(vector_loop().path_runs(vector_loop().best_path()), 0);
  std::vector<std::int64_t> too_many_axes = layout;
  too_many_axes[0] = 65;
  EXPECT_EQ(vector_loop().vector(0, kViscosity, too_many_axes.data(), routine_of(kViscosity)), -1);
  EXPECT_EQ(out[0], 0.25);
}

// The package takes the widest path that runs.
TEST(VectorLoop, TakesTheWidestPathThatRuns) {
  int widest = 0;
  for (int path = 0; path < path_count(); ++path) {
    widest = vector_loop().path_runs(path) != 0 ? path : widest;
  }
  EXPECT_EQ(vector_loop().best_path(), widest);
}

#if defined(__linux__) && defined(__x86_64__)
// What the system tells of the processor, /proc/cpuinfo's flags (the
// instruction sets it has and the system saves the registers of), against
// the loop's own CPUID and XGETBV.
TEST(VectorLoop, RunsThePathsTheSystemReports) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  std::string flags;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("flags", 0) == 0) {
      flags = line.substr(line.find(':') + 1) + " ";
      break;
    }
  }
  if (flags.empty()) {
    GTEST_SKIP() << "no flags in /proc/cpuinfo";
  }
  const auto has = [&flags](const char* flag) {
    return flags.find(std::string(" ") + flag + " ") != std::string::npos;
  };
  for (int path = 0; path < path_count(); ++path) {
    const std::string name = vector_loop().path_name(path);
    const bool expected = name == "avx2"     ? has("avx2") && has("avx")
                          : name == "avx512" ? has("avx512f")
                                             : true;
    EXPECT_EQ(vector_loop().path_runs(path) != 0, expected) << name;
  }
}
#endif

}  // namespace
}  // namespace kt38if::test
