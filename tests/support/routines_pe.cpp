// The routines resolved from the export table of the ARM64 Windows DLL
// named by KT38IF_PE_LIBRARY, mapped into this aarch64 Linux process by the
// test loader: the suite then runs against the DLL's own bytes.
#include <cstdlib>
#include <string>

#include "pe_image.h"
#include "routines.h"

namespace kt38if::test {
namespace {

const pe::PeImage& mapped_library() {
  static const pe::PeImage image([] {
    const char* path = std::getenv("KT38IF_PE_LIBRARY");
    if (path == nullptr || *path == '\0') {
      throw pe::PeLoadError("KT38IF_PE_LIBRARY names no DLL to map");
    }
    return std::string(path);
  }());
  return image;
}

}  // namespace

const host::EntryPoints& routines() {
  static const host::EntryPoints entry_points =
      host::resolve_all([](const char* name) { return mapped_library().export_address(name); });
  return entry_points;
}

}  // namespace kt38if::test
