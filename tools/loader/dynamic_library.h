// The platform's calls for loading a shared library by file name, shared by
// the loader and the version reader.
#ifndef KT38IF_TOOLS_LOADER_DYNAMIC_LIBRARY_H
#define KT38IF_TOOLS_LOADER_DYNAMIC_LIBRARY_H

#include <string>

namespace kt38if::host {

// Null on failure, with the platform's reason.
void* open_library(const std::string& path, std::string& reason);
void close_library(void* handle);

}  // namespace kt38if::host

#endif
