// The five routines from the library file a host would load (the PE-mapped
// build takes routines_pe.cpp instead).
#include "routines.h"

namespace kt38if::test {

const host::EntryPoints& routines() {
  static const host::Library library(host::default_library_path());
  return library.entry_points();
}

}  // namespace kt38if::test
