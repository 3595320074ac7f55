// On Linux, a library's checked bytes as a private file of their own: a
// memfd sealed against every write, shrink and growth (and against further
// seals being taken off), which the system loader maps through its name
// /proc/self/fd/N.  Nothing done to the file on disk, before or after the
// load, reaches what is mapped.
#ifndef KT38IF_TOOLS_LOADER_SEALED_COPY_H
#define KT38IF_TOOLS_LOADER_SEALED_COPY_H

#if !defined(_WIN32)
#include <string>
#include <vector>

namespace kt38if::host {

// The descriptor of a sealed copy of `bytes`; throws LoadError naming
// `path` when it cannot be made.
int sealed_copy(const std::vector<unsigned char>& bytes, const std::string& path);

// Whether `address` lies in a mapping of the file open as `descriptor`
// (its device and inode, as /proc/self/maps lists them).
bool maps_file(int descriptor, const void* address);

}  // namespace kt38if::host

#endif
#endif
