// Which library the table program loads when none is named on its command
// line.  The order is stated once, in the manual page
// (docs/man/kt38if-table.1.in, LIBRARY SEARCH); tests/search_order/ checks it.
#ifndef KT38IF_TOOLS_LOADER_LIBRARY_SEARCH_H
#define KT38IF_TOOLS_LOADER_LIBRARY_SEARCH_H

#include <string>
#include <vector>

#include "library_file.h"

namespace kt38if::host {

// A path relative to the program's own folder (such as the library file
// beside a test program), made absolute.
std::string beside_program(const std::string& relative);

// The places fixed relative to the program, in order: its own folder, then
// the library folders of the install it belongs to (../lib, then the
// configured libdir when that is another folder), each with the library's
// file name.
std::vector<std::string> library_places();

// The library `named` (a path from the command line; empty for none), else
// the file KT38IF_LIBRARY names if it is set and not empty, else the first
// place of library_places() where anything exists, opened and checked.
// Anything at a place is the library: a damaged file there is an error,
// never a skip to a later place.  Throws LoadError; when no place holds
// anything, it names every place tried and how to name the library.
LibraryFile find_library(const std::string& named);

}  // namespace kt38if::host

#endif
