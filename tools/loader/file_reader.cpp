#include "file_reader.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>

#include <unistd.h>
#endif

namespace kt38if::host {

bool read_file_bytes(std::intptr_t native, std::uint64_t size, std::vector<unsigned char>& bytes) {
  bytes.assign(static_cast<std::size_t>(size), 0);
  std::uint64_t done = 0;
  while (done < size) {
    // At most 1 GiB a call: a DWORD counts it on Windows.
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, 1U << 30U));
#if defined(_WIN32)
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(done & 0xFFFFFFFFU);
    position.OffsetHigh = static_cast<DWORD>(done >> 32U);
    DWORD got = 0;
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle travels as an integer.
    if (ReadFile(reinterpret_cast<HANDLE>(native), bytes.data() + done, static_cast<DWORD>(wanted),
                 &got, &position) == 0) {
      return false;
    }
#else
    const ssize_t got =
        pread(static_cast<int>(native), bytes.data() + done, wanted, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return false;
    }
#endif
    if (got == 0) {
      return false;  // the file ends early: cut while it is read
    }
    done += static_cast<std::uint64_t>(got);
  }
  return true;
}

}  // namespace kt38if::host
