// What both test loaders (tests/pe_loader, tests/macho_loader) read files
// with: a whole file through one descriptor, and bounds-checked
// little-endian reads of a byte range (the file, a part of it, the mapped
// image).  Every failure throws the loader's own Error, naming the file.
#ifndef KT38IF_TESTS_SUPPORT_MAPPED_BYTES_H
#define KT38IF_TESTS_SUPPORT_MAPPED_BYTES_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kt38if::test {

template <typename Error>
class MappedBytes {
 public:
  MappedBytes(const unsigned char* data, std::size_t size, const std::string& path,
              const char* what)
      : data_(data), size_(size), path_(path), what_(what) {}

  [[nodiscard]] std::size_t size() const noexcept { return size_; }

  template <typename T>
  [[nodiscard]] T read(std::size_t offset) const {
    check(offset, sizeof(T));
    T value;
    std::memcpy(&value, data_ + offset, sizeof(T));
    return value;
  }

  void check(std::uint64_t offset, std::uint64_t length) const {
    if (offset > size_ || length > size_ - offset) {
      throw Error(path_ + ": " + what_ + " ends past its " + std::to_string(size_) +
                  " bytes (offset " + std::to_string(offset) + ", " + std::to_string(length) +
                  " bytes)");
    }
  }

  [[nodiscard]] std::string c_string(std::size_t offset) const {
    std::size_t end = offset;
    while (read<char>(end) != '\0') {
      ++end;
    }
    return {reinterpret_cast<const char*>(data_ + offset), end - offset};
  }

  // An unsigned LEB128 number at OFFSET, which is moved past it.
  [[nodiscard]] std::uint64_t uleb(std::size_t& offset) const {
    std::uint64_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
      const auto byte = read<unsigned char>(offset++);
      if (shift > 63 || (shift == 63 && (byte & 0x7EU) != 0)) {
        throw Error(path_ + ": " + what_ + " holds a number past 64 bits");
      }
      value |= static_cast<std::uint64_t>(byte & 0x7FU) << shift;
      if ((byte & 0x80U) == 0) {
        return value;
      }
    }
  }

  // The LENGTH bytes at OFFSET, themselves bounds-checked as WHAT.
  [[nodiscard]] MappedBytes part(std::uint64_t offset, std::uint64_t length,
                                 const char* what) const {
    check(offset, length);
    return {data_ + offset, static_cast<std::size_t>(length), path_, what};
  }

 private:
  const unsigned char* data_;
  std::size_t size_;
  const std::string& path_;
  const char* what_;
};

template <typename Error>
std::vector<unsigned char> read_whole_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw Error(path + ": cannot open: " + std::strerror(errno));
  }
  struct stat status {};
  std::vector<unsigned char> bytes;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    throw Error(path + ": not a regular file");
  }
  bytes.resize(static_cast<std::size_t>(status.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got <= 0) {
      ::close(fd);
      throw Error(path + ": cannot read");
    }
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return bytes;
}

}  // namespace kt38if::test

#endif
