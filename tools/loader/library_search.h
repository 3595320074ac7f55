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
// beside a test program), made absolute; LoadError as library_places().
std::string beside_program(const std::string& relative);

// The places fixed relative to the program, in order: its own folder, then
// the library folders of the install it belongs to, in the order
// cmake/library_dirs.cmake gives them, each with the library's file name.
// Throws LoadError when the program's own path cannot be read (on Linux
// also when /proc is not the kernel's): no other folder stands in for it.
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
