// The kernel's own view of this process, /proc, which the tools on Linux
// take the program's path and the loaded copy's name from.  A /proc that is
// not the kernel's (a folder or another file system mounted there) would
// name files of its own making, so it is refused, never worked around.
#ifndef KT38IF_TOOLS_LOADER_PROCFS_H
#define KT38IF_TOOLS_LOADER_PROCFS_H

#if !defined(_WIN32)
#include <string>

namespace kt38if::host {

// Throws LoadError, `what` first ("cannot load library P", say), unless
// /proc/self is on the kernel's process file system.
void require_procfs(const std::string& what);

}  // namespace kt38if::host

#endif
#endif
