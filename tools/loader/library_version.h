// The version a library file carries: on Windows its version resource, on
// Linux its version note (owner "kt38if"), whatever the file is named.
#ifndef KT38IF_TOOLS_LOADER_LIBRARY_VERSION_H
#define KT38IF_TOOLS_LOADER_LIBRARY_VERSION_H

#include <string>

namespace kt38if::host {

// Loads the library (without resolving any routine) and returns its version,
// or an empty string when it carries none.  Throws LoadError when the library
// cannot be loaded.
std::string library_version(const std::string& path);

}  // namespace kt38if::host

#endif
