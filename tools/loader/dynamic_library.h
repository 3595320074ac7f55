// The platform's calls for loading a shared library by file name, shared by
// the loader and the version reader.  Paths are UTF-8.
#ifndef KT38IF_TOOLS_LOADER_DYNAMIC_LIBRARY_H
#define KT38IF_TOOLS_LOADER_DYNAMIC_LIBRARY_H

#include <string>

namespace kt38if::host {

// Throws LoadError naming the file and the platform's reason.
void* open_library(const std::string& path);
void close_library(void* handle);

#if defined(_WIN32)
// The file a loaded module (null: the program) was loaded from.
std::string module_path(void* module);
#endif

}  // namespace kt38if::host

#endif
