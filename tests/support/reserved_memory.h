// A host array far larger than the machine's memory: address space is
// reserved, and only the pages a test touches are made usable.  Lets a test
// pass positions beyond 2^32 without committing tens of gigabytes.
#ifndef KT38IF_TESTS_SUPPORT_RESERVED_MEMORY_H
#define KT38IF_TESTS_SUPPORT_RESERVED_MEMORY_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace kt38if::test {

class ReservedArray {
 public:
  explicit ReservedArray(std::int64_t length);
  ~ReservedArray();
  ReservedArray(const ReservedArray&) = delete;
  ReservedArray& operator=(const ReservedArray&) = delete;

  // False (with a reason) where the platform refused the reservation.
  [[nodiscard]] bool reserved() const { return base_ != nullptr; }
  [[nodiscard]] const std::string& failure() const { return failure_; }

  // Makes the page(s) holding positions first..last usable and fills them
  // with the untouched pattern; returns false if the platform refused.
  bool commit(std::int64_t first, std::int64_t last);

  double* data() { return static_cast<double*>(base_); }
  double& at(std::int64_t position) { return data()[position - 1]; }

 private:
  void* base_ = nullptr;
  std::size_t bytes_ = 0;
  std::string failure_;
};

}  // namespace kt38if::test

#endif
