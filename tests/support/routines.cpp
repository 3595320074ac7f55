// The routines from the library file a host would load (the loaders'
// builds take routines_mapped.cpp instead).
#include "routines.h"

#include "library_search.h"

namespace kt38if::test {

// The library the build put beside the test program, named explicitly:
// never found by a search.
const host::EntryPoints& routines() {
  static const host::Library library(host::beside_program(KT38IF_LIBRARY_FILE_NAME));
  return library.entry_points();
}

}  // namespace kt38if::test
