// No routine allocates: every allocation in this program goes through the
// counting malloc below, and a batch of calls of every routine must leave
// the count at zero.  operator new allocates through malloc, so it is
// counted too.  glibc only: the counting functions forward to glibc's own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "all_routines.h"
#include "routines.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void count() {
  if (counting.load(std::memory_order_relaxed)) {
    allocations.fetch_add(1, std::memory_order_relaxed);
  }
}
}  // namespace

// The replacements, visible to the dynamically loaded library as well.
extern "C" {
void* malloc(std::size_t size) {
  count();
  return __libc_malloc(size);
}
void* calloc(std::size_t count_of, std::size_t size) {
  count();
  return __libc_calloc(count_of, size);
}
void* realloc(void* pointer, std::size_t size) {
  count();
  return __libc_realloc(pointer, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  count();
  return __libc_memalign(alignment, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
  count();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
  count();
  *result = __libc_memalign(alignment, size);
  return *result != nullptr ? 0 : ENOMEM;
}
void free(void* pointer) { __libc_free(pointer); }
}

namespace kt38if::test {
namespace {

void call_all_routines(const host::EntryPoints& lib, double temperature_k) {
  static_cast<void>(test::call_all_routines(lib, temperature_k, 0.79, 0.21));
}

TEST(Allocation, NoRoutineAllocates) {
  const host::EntryPoints& lib = routines();  // loading may allocate
  call_all_routines(lib, 300.0);

  counting = true;
  for (int i = 0; i < 10000; ++i) {
    call_all_routines(lib, 100.0 + 0.37 * i);
  }
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
}

TEST(Allocation, TheCounterSeesAnAllocation) {
  counting = true;
  void* volatile block = std::malloc(16);
  counting = false;
  std::free(block);
  EXPECT_EQ(allocations.exchange(0), 1);
}

}  // namespace
}  // namespace kt38if::test
