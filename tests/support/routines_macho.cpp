// The routines resolved from the export trie of the macOS dylib named by
// KT38IF_MACHO_LIBRARY, mapped into this Linux process of the same processor
// by the test loader: the suite then runs against the dylib's own bytes.
#include <cstdlib>
#include <string>

#include "macho_image.h"
#include "routines.h"

namespace kt38if::test {
namespace {

const macho::MachOImage& mapped_library() {
  static const macho::MachOImage image([] {
    const char* path = std::getenv("KT38IF_MACHO_LIBRARY");
    if (path == nullptr || *path == '\0') {
      throw macho::MachOLoadError("KT38IF_MACHO_LIBRARY names no dylib to map");
    }
    return std::string(path);
  }());
  return image;
}

}  // namespace

const host::EntryPoints& routines() {
  // A C name is exported with a leading underscore.
  static const host::EntryPoints entry_points = host::resolve_all(
      [](const char* name) { return mapped_library().export_address(std::string("_") + name); });
  return entry_points;
}

}  // namespace kt38if::test
