#include "reserved_memory.h"

#include <cerrno>
#include <cstring>

#include "host_array.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kt38if::test {
namespace {

std::size_t page_size() {
#if defined(_WIN32)
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
#else
  return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

}  // namespace

ReservedArray::ReservedArray(std::int64_t length)
    : bytes_(static_cast<std::size_t>(length) * sizeof(double)) {
#if defined(_WIN32)
  base_ = VirtualAlloc(nullptr, bytes_, MEM_RESERVE, PAGE_NOACCESS);
  if (base_ == nullptr) {
    failure_ = "VirtualAlloc(MEM_RESERVE) refused, error " + std::to_string(GetLastError());
  }
#else
  void* address =
      mmap(nullptr, bytes_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (address == MAP_FAILED) {
    failure_ = std::string("mmap(PROT_NONE, MAP_NORESERVE) refused: ") + std::strerror(errno);
  } else {
    base_ = address;
  }
#endif
}

ReservedArray::~ReservedArray() {
  if (base_ == nullptr) {
    return;
  }
#if defined(_WIN32)
  VirtualFree(base_, 0, MEM_RELEASE);
#else
  munmap(base_, bytes_);
#endif
}

bool ReservedArray::commit(std::int64_t first, std::int64_t last) {
  const std::size_t page = page_size();
  const std::size_t begin = (static_cast<std::size_t>(first - 1) * sizeof(double)) / page * page;
  const std::size_t end = static_cast<std::size_t>(last) * sizeof(double);
  const std::size_t length = (end - begin + page - 1) / page * page;
  char* start = static_cast<char*>(base_) + begin;
#if defined(_WIN32)
  if (VirtualAlloc(start, length, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
    failure_ = "VirtualAlloc(MEM_COMMIT) refused, error " + std::to_string(GetLastError());
    return false;
  }
#else
  if (mprotect(start, length, PROT_READ | PROT_WRITE) != 0) {
    failure_ = std::string("mprotect refused: ") + std::strerror(errno);
    return false;
  }
#endif
  auto* elements = reinterpret_cast<double*>(start);
  for (std::size_t i = 0; i < length / sizeof(double); ++i) {
    elements[i] = untouched_pattern();
  }
  return true;
}

}  // namespace kt38if::test
