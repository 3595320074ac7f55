// The routines resolved from the export table or trie of the library file
// that a test loader (mapped_image.h: tests/pe_loader's for an ARM64 DLL,
// tests/macho_loader's for a macOS dylib) maps into this Linux process: the
// suite then runs against the file's own bytes.
#include "mapped_file.h"
#include "mapped_image.h"
#include "routines.h"

namespace kt38if::test {

const host::EntryPoints& routines() {
  static const mapped::Image image(mapped::file_named_by(mapped::kLibrary));
  static const host::EntryPoints entry_points =
      host::resolve_all([](const char* name) { return mapped::exported(image, name); });
  return entry_points;
}

}  // namespace kt38if::test
