#include "host_array.h"

#include <cstring>

namespace kt38if::test {

double untouched_pattern() {
  const std::uint64_t bits = 0x7FF4DEADBEEF0001ULL;
  double value = 0.0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

bool is_untouched(double value) {
  const double pattern = untouched_pattern();
  return std::memcmp(&value, &pattern, sizeof value) == 0;
}

HostArray::HostArray(std::int64_t length)
    : storage_(static_cast<std::size_t>(length + 2 * kGuardElements), untouched_pattern()) {}

std::size_t HostArray::index_of(std::int64_t position) {
  return static_cast<std::size_t>(position - 1 + kGuardElements);
}

HostArray::Snapshot HostArray::snapshot() const {
  Snapshot bits(storage_.size());
  std::memcpy(bits.data(), storage_.data(), storage_.size() * sizeof(double));
  return bits;
}

std::vector<std::int64_t> HostArray::changed_since(const Snapshot& before) const {
  const Snapshot after = snapshot();
  std::vector<std::int64_t> changed;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] != before[i]) {
      changed.push_back(static_cast<std::int64_t>(i) + 1 - kGuardElements);
    }
  }
  return changed;
}

}  // namespace kt38if::test
