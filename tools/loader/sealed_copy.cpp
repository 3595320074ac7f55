#include "sealed_copy.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "load_error.h"

namespace kt38if::host {
namespace {

// MFD_EXEC of newer kernel headers: asks for an executable memfd where the
// system makes them non-executable by default; older kernels refuse the
// flag, and there every memfd is executable.
constexpr unsigned kExecutable = 0x10U;
constexpr unsigned kFlags = MFD_CLOEXEC | MFD_ALLOW_SEALING;
constexpr int kSeals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

[[noreturn]] void cannot(const std::string& path, const char* step) {
  throw LoadError("cannot load library " + path + ": no sealed private copy (" + step + ": " +
                  std::strerror(errno) + ")");
}

}  // namespace

SealedCopy sealed_copy(const std::vector<unsigned char>& bytes, const std::string& path) {
  int descriptor = memfd_create("kt38if-library", kFlags | kExecutable);
  if (descriptor < 0 && errno == EINVAL) {
    descriptor = memfd_create("kt38if-library", kFlags);
  }
  if (descriptor < 0) {
    cannot(path, "memfd_create");
  }
  struct stat status {};
  if (fstat(descriptor, &status) != 0) {
    const int error = errno;
    close(descriptor);
    errno = error;
    cannot(path, "fstat");
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(descriptor, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      const int error = errno;
      close(descriptor);
      errno = error;
      cannot(path, "write");
    }
    done += static_cast<std::size_t>(wrote);
  }
  if (fcntl(descriptor, F_ADD_SEALS, kSeals) != 0) {
    const int error = errno;
    close(descriptor);
    errno = error;
    cannot(path, "seal");
  }
  return SealedCopy{descriptor, status.st_dev, status.st_ino};
}

bool holds_copy(const SealedCopy& copy) {
  struct stat status {};
  return fstat(copy.descriptor, &status) == 0 && status.st_dev == copy.device &&
         status.st_ino == copy.inode;
}

bool maps_copy(const SealedCopy& copy, const void* address, const std::string& path) {
  std::FILE* maps = std::fopen("/proc/self/maps", "re");
  if (maps == nullptr) {
    throw LoadError("cannot load library " + path +
                    ": cannot read /proc/self/maps to confirm the object loaded (" +
                    std::strerror(errno) + ")");
  }
  const auto wanted = reinterpret_cast<std::uintptr_t>(address);
  bool found = false;
  char line[4096];
  while (!found && std::fgets(line, sizeof line, maps) != nullptr) {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    unsigned major_number = 0;
    unsigned minor_number = 0;
    std::uint64_t inode = 0;
    // start-end permissions offset major:minor inode [path]
    // NOLINTNEXTLINE(cert-err34-c): a line that does not parse is no match.
    if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %*s %*s %x:%x %" SCNu64, &start, &end,
                    &major_number, &minor_number, &inode) == 5 &&
        wanted >= start && wanted < end) {
      found = major_number == major(copy.device) && minor_number == minor(copy.device) &&
              inode == static_cast<std::uint64_t>(copy.inode);
      break;
    }
    // A line longer than the buffer: skip the rest of it.
    while (std::strchr(line, '\n') == nullptr && std::fgets(line, sizeof line, maps) != nullptr) {
    }
  }
  std::fclose(maps);
  return found;
}

}  // namespace kt38if::host

#endif
