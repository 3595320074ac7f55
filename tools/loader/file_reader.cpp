#include "file_reader.h"

#include <algorithm>
#include <cstring>

#include "file_limits.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace kt38if::host {
namespace {

// Up to `length` bytes at `offset`; the count read, or 0 on failure.
std::size_t read_native(std::intptr_t native, std::uint64_t offset, unsigned char* out,
                        std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
#if defined(_WIN32)
    OVERLAPPED position{};
    const std::uint64_t at = offset + done;
    position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFU);
    position.OffsetHigh = static_cast<DWORD>(at >> 32U);
    DWORD got = 0;
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle travels as an integer.
    if (ReadFile(reinterpret_cast<HANDLE>(native), out + done, static_cast<DWORD>(length - done),
                 &got, &position) == 0 ||
        got == 0) {
      break;
    }
#else
    const ssize_t got = pread(static_cast<int>(native), out + done, length - done,
                              static_cast<off_t>(offset + done));
    if (got <= 0) {
      break;
    }
#endif
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace

FileReader::FileReader(std::intptr_t native, std::uint64_t size, std::size_t window_bytes)
    : native_(native), size_(size), window_(window_bytes) {}

bool FileReader::fill(std::uint64_t offset) {
  const auto wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(window_.size(), size_ - offset));
  window_start_ = offset;
  window_length_ = read_native(native_, offset, window_.data(), wanted);
  return window_length_ == wanted;
}

bool FileReader::read(std::uint64_t offset, void* out, std::size_t length) {
  if (!within(size_, offset, length)) {
    return false;
  }
  auto* bytes = static_cast<unsigned char*>(out);
  if (length > window_.size()) {
    return read_native(native_, offset, bytes, length) == length;
  }
  const bool in_window =
      offset >= window_start_ && within(window_length_, offset - window_start_, length);
  if (!in_window && (!fill(offset) || window_length_ < length)) {
    return false;
  }
  std::memcpy(bytes, window_.data() + (offset - window_start_), length);
  return true;
}

}  // namespace kt38if::host
