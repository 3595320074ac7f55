// libFuzzer target: turns each input into one call of a routine -- any count,
// positions inside the arrays, at their ends, below 1 or past the end of the
// address space, reals of any bit
// pattern, the same array as state and result -- and checks what must hold
// whatever the values:
//   - nothing but the result elements changed, and nothing at all where a
//     position the call uses names no element (guard elements around each
//     array; each array ends flush against an inaccessible page, and
//     AddressSanitizer watches every read);
//   - the same call shifted by k positions stores the same result bits;
//   - the call on one array as state and result stores the same bits as on
//     separate arrays;
//   - KT38IF_PUAVMOLW sets IFLAG to 1, the mixture routines never write
//     their seventh argument.
#include <dlfcn.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "kt38if.h"
#include "routine_table.h"

namespace {

constexpr std::int64_t kMaxLength = 12;
constexpr std::int64_t kMaxShift = 4;
constexpr std::int64_t kGuards = 4;
constexpr std::uint64_t kGuardBits = 0x7FF4DEADBEEF0001ULL;
constexpr std::uint64_t kShiftFillBits = 0xFFF8BAD0BAD0BAD0ULL;
constexpr std::int64_t kUntouchedSeventh = 0x5EE5EE5EE5EE5EE5;
// 2^61 + 1 reals from any address pass the end of a 64-bit address space:
// first + (position - 1) would wrap round to the first element itself.
constexpr std::int64_t kPastAnyAddressSpace = (std::int64_t{1} << 61) + 1;

using kt38if::host::ArgumentKind;
using kt38if::host::EntryPoints;
using kt38if::host::kRoutineCount;
using kt38if::host::kRoutines;
using kt38if::host::Routine;

struct Call {
  const Routine* routine;
  std::int64_t nspec;
  std::int64_t temperature_position;
  std::int64_t unused_position;
  std::int64_t fraction_position;
  std::int64_t result_position;
  std::vector<std::uint64_t> rvars;  // bit patterns of elements 1..length
  bool aliased;
  std::int64_t shift;
};

void fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// The routines of the library this program is linked with, each resolved by
// its name in the table: the library is the loaded file that holds
// KT38IF_PUGVISC, opened again with RTLD_NOLOAD, which loads nothing.
const EntryPoints& linked() {
  static const EntryPoints entry_points = [] {
    void* known = nullptr;
    const auto known_routine = &KT38IF_PUGVISC;
    static_assert(sizeof known == sizeof known_routine);
    std::memcpy(&known, &known_routine, sizeof known);
    Dl_info info{};
    if (dladdr(known, &info) == 0 || info.dli_fname == nullptr) {
      fail("cannot tell which file the linked library is");
    }
    void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
      fail("cannot open the linked library again");
    }
    return kt38if::host::resolve_all([handle](const char* name) {
      void* address = dlsym(handle, name);
      if (address == nullptr) {
        fail("the linked library lacks a routine of the table");
      }
      return address;
    });
  }();
  return entry_points;
}

// One page of elements that ends flush against an inaccessible page.
class GuardedPage {
 public:
  GuardedPage() {
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* region = mmap(nullptr, 3 * page_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) {
      fail("cannot map guard pages");
    }
    data_end_ = static_cast<char*>(region) + 2 * page_;
    mprotect(static_cast<char*>(region) + page_, page_, PROT_READ | PROT_WRITE);
  }
  double* last_elements(std::size_t count) { return reinterpret_cast<double*>(data_end_) - count; }

 private:
  std::size_t page_ = 0;
  char* data_end_ = nullptr;
};

GuardedPage& page(int which) {
  static GuardedPage pages[2];
  return pages[which];
}

std::int64_t species_used(std::int64_t nspec) {
  if (nspec <= 0) {
    return 0;
  }
  return nspec < 2 ? nspec : 2;
}

std::int64_t pick_position(FuzzedDataProvider& input, std::int64_t length, std::int64_t run) {
  const std::int64_t last = length - run + 1;  // run >= 1, length >= 2 >= run
  switch (input.ConsumeIntegralInRange(0, 5)) {
    case 0:
      return 1;
    case 1:
      return last;
    case 2:
      return 0;
    case 3:
      return input.PickValueInArray({std::int64_t{-1}, std::numeric_limits<std::int64_t>::min(),
                                     std::int64_t{-4096}, kPastAnyAddressSpace,
                                     kPastAnyAddressSpace + 1,
                                     std::numeric_limits<std::int64_t>::max()});
    default:
      return input.ConsumeIntegralInRange<std::int64_t>(1, last);
  }
}

Call read_call(FuzzedDataProvider& input) {
  Call call{};
  call.routine = &kRoutines[input.ConsumeIntegralInRange(0, static_cast<int>(kRoutineCount) - 1)];
  call.nspec = input.ConsumeBool() ? input.ConsumeIntegral<std::int64_t>()
                                   : input.ConsumeIntegralInRange<std::int64_t>(-1, 3);
  const std::int64_t length = input.ConsumeIntegralInRange<std::int64_t>(2, kMaxLength);
  const std::int64_t used = species_used(call.nspec);
  const bool many_results = call.routine->arguments == ArgumentKind::kMolecularWeights;
  call.temperature_position = pick_position(input, length, 1);
  call.unused_position = input.ConsumeIntegral<std::int64_t>();
  call.fraction_position = pick_position(input, length, used > 0 ? used : 1);
  call.result_position = pick_position(input, length, many_results && used > 0 ? used : 1);
  call.aliased = input.ConsumeBool();
  call.shift = input.ConsumeIntegralInRange<std::int64_t>(1, kMaxShift);
  call.rvars.resize(static_cast<std::size_t>(length));
  for (std::uint64_t& bits : call.rvars) {
    bits = input.ConsumeIntegral<std::uint64_t>();
  }
  return call;
}

// Whether a position names an element of the arrays the target makes (all
// of them short, far below the end of the address space).
bool names_element(std::int64_t position) {
  return position >= 1 && position < kPastAnyAddressSpace;
}

// Whether the call stores its result: a position that it uses that names no
// element makes it store nothing, as the header documents.
bool stores_result(const Call& call) {
  const bool no_species = species_used(call.nspec) == 0;
  const bool fractions_found = no_species || names_element(call.fraction_position);
  if (!names_element(call.result_position)) {
    return false;
  }
  switch (call.routine->arguments) {
    case ArgumentKind::kMolecularWeights:
      return !no_species;
    case ArgumentKind::kMeanMolecularWeight:
      return fractions_found;
    case ArgumentKind::kMixture:
      // The enthalpy reads the temperature even for no species.
      if (call.routine->mixture == &EntryPoints::pugenthm) {
        return names_element(call.temperature_position) && fractions_found;
      }
      return no_species || (names_element(call.temperature_position) && fractions_found);
  }
  return false;
}

// The elements the call may change; everything else must keep its bits.
std::vector<std::int64_t> result_positions(const Call& call) {
  if (!stores_result(call)) {
    return {};
  }
  if (call.routine->arguments != ArgumentKind::kMolecularWeights) {
    return {call.result_position};
  }
  std::vector<std::int64_t> positions;
  for (std::int64_t i = 0; i < species_used(call.nspec); ++i) {
    positions.push_back(call.result_position + i);
  }
  return positions;
}

struct Outcome {
  std::vector<std::uint64_t> rvars;   // guards and all elements, after the call
  std::vector<std::uint64_t> rprops;  // empty when aliased
  std::vector<std::uint64_t> results;
  std::int64_t iflag;
  std::int64_t seventh;
};

std::int64_t shifted(std::int64_t position, std::int64_t shift) {
  return names_element(position) ? position + shift : position;
}

// Runs `call` with every position moved by `shift` (0 for none), on one array
// or two.  Element p of the arrays sits at index kGuards + p - 1.
Outcome perform(const Call& call, std::int64_t shift, bool aliased) {
  const auto length = static_cast<std::int64_t>(call.rvars.size());
  const auto total = static_cast<std::size_t>(kGuards + shift + length + kGuards);
  double* rvars_storage = page(0).last_elements(total);
  double* rprops_storage = aliased ? rvars_storage : page(1).last_elements(total);
  auto* rvars_bits = reinterpret_cast<std::uint64_t*>(rvars_storage);
  auto* rprops_bits = reinterpret_cast<std::uint64_t*>(rprops_storage);
  for (std::size_t i = 0; i < total; ++i) {
    rvars_bits[i] = kGuardBits;
    rprops_bits[i] = kGuardBits;
  }
  for (std::int64_t i = 0; i < shift; ++i) {
    rvars_bits[kGuards + i] = kShiftFillBits;
  }
  std::memcpy(rvars_storage + kGuards + shift, call.rvars.data(), call.rvars.size() * 8);

  double* rvars = rvars_storage + kGuards;
  double* rprops = rprops_storage + kGuards;
  const std::int64_t nspec = call.nspec;
  const std::int64_t ivptr[3] = {shifted(call.temperature_position, shift), call.unused_position,
                                 shifted(call.fraction_position, shift)};
  const std::int64_t ixptr = ivptr[2];
  const std::int64_t ipptr = shifted(call.result_position, shift);
  Outcome outcome{};
  outcome.iflag = -1;
  outcome.seventh = kUntouchedSeventh;

  const Routine& routine = *call.routine;
  switch (routine.arguments) {
    case ArgumentKind::kMolecularWeights:
      (linked().*routine.molecular_weights)(nullptr, nullptr, rprops, &nspec, nullptr, &ipptr,
                                            nullptr);
      break;
    case ArgumentKind::kMeanMolecularWeight:
      (linked().*routine.mean_molecular_weight)(rvars, &nspec, rprops, nullptr, &ixptr, &ipptr,
                                                &outcome.iflag);
      break;
    case ArgumentKind::kMixture:
      (linked().*routine.mixture)(rvars, &nspec, rprops, nullptr, ivptr, &ipptr, &outcome.seventh);
      break;
  }

  for (const std::int64_t position : result_positions(call)) {
    const auto index = static_cast<std::size_t>(kGuards + shift + position - 1);
    outcome.results.push_back(rprops_bits[index]);
    rprops_bits[index] = kGuardBits;  // so that the comparisons below skip it
    if (aliased) {
      rvars_bits[index] = kGuardBits;
    }
  }
  outcome.rvars.assign(rvars_bits, rvars_bits + total);
  if (!aliased) {
    outcome.rprops.assign(rprops_bits, rprops_bits + total);
  }
  // The state as it was, with result elements reset to the guard pattern.
  std::vector<std::uint64_t> expected_rvars(total, kGuardBits);
  for (std::int64_t i = 0; i < shift; ++i) {
    expected_rvars[static_cast<std::size_t>(kGuards + i)] = kShiftFillBits;
  }
  std::memcpy(expected_rvars.data() + kGuards + shift, call.rvars.data(), call.rvars.size() * 8);
  if (aliased) {
    for (const std::int64_t position : result_positions(call)) {
      expected_rvars[static_cast<std::size_t>(kGuards + shift + position - 1)] = kGuardBits;
    }
  }
  if (outcome.rvars != expected_rvars) {
    fail("an element outside the result changed (state array)");
  }
  if (!aliased && outcome.rprops != std::vector<std::uint64_t>(total, kGuardBits)) {
    fail("an element outside the result changed (result array)");
  }
  if (call.routine->arguments == ArgumentKind::kMeanMolecularWeight && outcome.iflag != 1) {
    fail("IFLAG is not 1");
  }
  if (outcome.seventh != kUntouchedSeventh) {
    fail("the seventh argument was written");
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const Call call = read_call(input);
  const Outcome plain = perform(call, 0, call.aliased);
  if (perform(call, call.shift, call.aliased).results != plain.results) {
    fail("a call shifted by k positions stored another result");
  }
  if (perform(call, 0, !call.aliased).results != plain.results) {
    fail("one array as state and result stored another result than two arrays");
  }
  return 0;
}
