// On Linux, a library's checked bytes as a private file of their own: a
// memfd sealed against every write, shrink and growth (and against further
// seals being taken off), which the system loader maps through its name
// /proc/self/fd/N.  Nothing done to the file on disk, before or after the
// load, reaches what is mapped.
#ifndef KT38IF_TOOLS_LOADER_SEALED_COPY_H
#define KT38IF_TOOLS_LOADER_SEALED_COPY_H

#if !defined(_WIN32)
#include <sys/types.h>

#include <string>
#include <vector>

namespace kt38if::host {

// A sealed copy: its descriptor, and its device and inode, taken the moment
// it was made.  The mapping loaded is known by those: the descriptor's
// number, replaced by another thread's dup2 in the meantime, would name
// another file.
struct SealedCopy {
  int descriptor = -1;
  dev_t device = 0;
  ino_t inode = 0;
};

// A sealed copy of `bytes`; throws LoadError naming `path` when it cannot
// be made.
SealedCopy sealed_copy(const std::vector<unsigned char>& bytes, const std::string& path);

// Whether the copy's descriptor still holds the copy.
bool holds_copy(const SealedCopy& copy);

// Whether `address` lies in a mapping of the copy (its device and inode, as
// /proc/self/maps lists them); throws LoadError naming `path` when the
// mappings cannot be read.
bool maps_copy(const SealedCopy& copy, const void* address, const std::string& path);

}  // namespace kt38if::host

#endif
#endif
