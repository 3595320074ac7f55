// The five routines a kt38if library exports, in one table: the loader
// resolves them from it and the file checks look for them from it.
#ifndef KT38IF_TOOLS_LOADER_ROUTINE_TABLE_H
#define KT38IF_TOOLS_LOADER_ROUTINE_TABLE_H

#include <cstddef>
#include <cstring>
#include <iterator>

namespace kt38if::host {

// Which of the header's three signatures a routine has.
enum class ArgumentKind { kMolecularWeights, kMeanMolecularWeight, kMixture };

struct Routine {
  const char* name;
  ArgumentKind arguments;
};

// The order of EntryPoints (library_loader.h), which is checked against it.
inline constexpr Routine kRoutines[] = {
    {"KT38IF_PUMOLWTS", ArgumentKind::kMolecularWeights},
    {"KT38IF_PUAVMOLW", ArgumentKind::kMeanMolecularWeight},
    {"KT38IF_PUGENTHM", ArgumentKind::kMixture},
    {"KT38IF_PUGHCAPMCV", ArgumentKind::kMixture},
    {"KT38IF_PUGVISC", ArgumentKind::kMixture},
};
inline constexpr std::size_t kRoutineCount = std::size(kRoutines);

// The longest name, for comparing a name in a file in place.
inline constexpr std::size_t kLongestRoutineName = 17;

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

}  // namespace kt38if::host

#endif
