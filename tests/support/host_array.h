// A host array of reals with guard elements on both sides.  Every element
// starts as a recognisable bit pattern, so a test can list exactly which
// elements a call changed, guards included.
#ifndef KT38IF_TESTS_SUPPORT_HOST_ARRAY_H
#define KT38IF_TESTS_SUPPORT_HOST_ARRAY_H

#include <cstdint>
#include <vector>

namespace kt38if::test {

class HostArray {
 public:
  static constexpr std::int64_t kGuardElements = 8;

  explicit HostArray(std::int64_t length);

  // The address a host passes: that of element 1.
  double* data() { return storage_.data() + kGuardElements; }

  // Element at a 1-based position; positions 1 - kGuardElements up to
  // length + kGuardElements reach the guards.
  double& at(std::int64_t position) { return storage_[index_of(position)]; }

  using Snapshot = std::vector<std::uint64_t>;
  [[nodiscard]] Snapshot snapshot() const;

  // Positions (guards included) whose bits differ from the snapshot.
  [[nodiscard]] std::vector<std::int64_t> changed_since(const Snapshot& before) const;

 private:
  [[nodiscard]] static std::size_t index_of(std::int64_t position);

  std::vector<double> storage_;
};

// Bit pattern of a signalling NaN that no routine can produce.
double untouched_pattern();

// True when `value` still holds untouched_pattern(), bit for bit.
bool is_untouched(double value);

}  // namespace kt38if::test

#endif
