#include "procfs.h"

#if !defined(_WIN32)
#include <sys/vfs.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "load_error.h"

namespace kt38if::host {
namespace {

// PROC_SUPER_MAGIC of linux/magic.h.
constexpr unsigned long kProcfsMagic = 0x9fa0UL;

}  // namespace

void require_procfs(const std::string& what) {
  struct statfs status {};
  if (statfs("/proc/self", &status) != 0) {
    throw LoadError(what + ": the kernel's /proc is not there (" + std::strerror(errno) + ")");
  }
  if (static_cast<unsigned long>(status.f_type) != kProcfsMagic) {
    throw LoadError(what + ": /proc is not the kernel's process file system");
  }
}

}  // namespace kt38if::host

#endif
