// The five routines resolved from the export table of the ARM64 Windows DLL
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

template <typename Function>
Function resolved(const char* name) {
  return reinterpret_cast<Function>(mapped_library().export_address(name));
}

}  // namespace

const host::EntryPoints& routines() {
  static const host::EntryPoints entry_points{resolved<kt38if_pumolwts_fn>("KT38IF_PUMOLWTS"),
                                              resolved<kt38if_puavmolw_fn>("KT38IF_PUAVMOLW"),
                                              resolved<kt38if_mixture_fn>("KT38IF_PUGENTHM"),
                                              resolved<kt38if_mixture_fn>("KT38IF_PUGHCAPMCV"),
                                              resolved<kt38if_mixture_fn>("KT38IF_PUGVISC")};
  return entry_points;
}

}  // namespace kt38if::test
