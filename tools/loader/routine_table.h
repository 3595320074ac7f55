// The routines a kt38if library exports, in one table made from
// routine_list.h, which the build writes from the routine table
// src/routines.json: the loader resolves them from it, the file checks look
// for them from it, and the tests, the fuzzer and the benchmarks call them
// from it.  A file that must spell the names by hand (the header, the
// symbols file, the ABI baseline, the hosts) is checked against the routine
// table by tests/routine_names/check_routine_names.py.
#ifndef KT38IF_TOOLS_LOADER_ROUTINE_TABLE_H
#define KT38IF_TOOLS_LOADER_ROUTINE_TABLE_H

#include <cstddef>
#include <cstring>
#include <iterator>

#include "kt38if.h"
#include "routine_list.h"

namespace kt38if::host {

// The routines once resolved, one pointer each, of the header's types.
struct EntryPoints {
#define KT38IF_ENTRY_POINT(name, member, type) type member;
  KT38IF_ROUTINES(KT38IF_ENTRY_POINT)
#undef KT38IF_ENTRY_POINT
};

// Which of the header's three signatures a routine has.
enum class ArgumentKind { kMolecularWeights, kMeanMolecularWeight, kMixture };

// A routine: its exported name, its kind, and where EntryPoints holds it
// (the member of its kind; the other two are null).
struct Routine {
  const char* name;
  ArgumentKind arguments;
  kt38if_pumolwts_fn EntryPoints::*molecular_weights;
  kt38if_puavmolw_fn EntryPoints::*mean_molecular_weight;
  kt38if_mixture_fn EntryPoints::*mixture;
};

// The kind follows from the member's type, so that the two cannot disagree.
constexpr Routine routine(const char* name, kt38if_pumolwts_fn EntryPoints::*member) {
  return {name, ArgumentKind::kMolecularWeights, member, nullptr, nullptr};
}
constexpr Routine routine(const char* name, kt38if_puavmolw_fn EntryPoints::*member) {
  return {name, ArgumentKind::kMeanMolecularWeight, nullptr, member, nullptr};
}
constexpr Routine routine(const char* name, kt38if_mixture_fn EntryPoints::*member) {
  return {name, ArgumentKind::kMixture, nullptr, nullptr, member};
}

inline constexpr Routine kRoutines[] = {
#define KT38IF_ROUTINE_ROW(name, member, type) routine(#name, &EntryPoints::member),
    KT38IF_ROUTINES(KT38IF_ROUTINE_ROW)
#undef KT38IF_ROUTINE_ROW
};
inline constexpr std::size_t kRoutineCount = std::size(kRoutines);

// Every member of EntryPoints is in the table.
static_assert(sizeof(EntryPoints) == kRoutineCount * sizeof(void*));

constexpr std::size_t count_of(ArgumentKind kind) {
  std::size_t count = 0;
  for (const Routine& r : kRoutines) {
    count += r.arguments == kind ? 1 : 0;
  }
  return count;
}

// The longest name, for comparing a name in a file in place.
constexpr std::size_t longest_routine_name() {
  std::size_t longest = 0;
  for (const Routine& r : kRoutines) {
    std::size_t length = 0;
    while (r.name[length] != '\0') {
      ++length;
    }
    longest = length > longest ? length : longest;
  }
  return longest;
}
inline constexpr std::size_t kLongestRoutineName = longest_routine_name();

// The routine whose name `bytes` holds, NUL included, among its first
// `length` bytes (a name read in place from a file); -1 for none.
inline int routine_index(const char* bytes, std::size_t length) {
  for (std::size_t i = 0; i < kRoutineCount; ++i) {
    const std::size_t name_length = std::strlen(kRoutines[i].name);
    if (name_length < length && std::memcmp(bytes, kRoutines[i].name, name_length) == 0 &&
        bytes[name_length] == '\0') {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// The routine named `name` (exported name), or null.
inline const Routine* find_routine(const char* name) {
  for (const Routine& r : kRoutines) {
    if (std::strcmp(r.name, name) == 0) {
      return &r;
    }
  }
  return nullptr;
}

// A resolved address as the function pointer it is: the routines are C
// functions, and object and function pointers share a representation on
// every platform the library is built for.
template <typename Function>
Function as_function(void* address) {
  Function function = nullptr;
  static_assert(sizeof function == sizeof address);
  std::memcpy(&function, &address, sizeof function);
  return function;
}

// Every routine of the table, resolved by `resolve` (exported name ->
// address; it throws for a missing one), each stored where the table says.
template <typename Resolve>
EntryPoints resolve_all(Resolve resolve) {
  EntryPoints entry_points{};
  for (const Routine& r : kRoutines) {
    void* const address = resolve(r.name);
    switch (r.arguments) {
      case ArgumentKind::kMolecularWeights:
        entry_points.*r.molecular_weights = as_function<kt38if_pumolwts_fn>(address);
        break;
      case ArgumentKind::kMeanMolecularWeight:
        entry_points.*r.mean_molecular_weight = as_function<kt38if_puavmolw_fn>(address);
        break;
      case ArgumentKind::kMixture:
        entry_points.*r.mixture = as_function<kt38if_mixture_fn>(address);
        break;
    }
  }
  return entry_points;
}

}  // namespace kt38if::host

#endif
