// The loops behind the Python package's array calls.  The state array is the
// one a host passes: RVARS = (T, unused, x1, x2), IVPTR = (1, 2, 3), IXPTR =
// 3, and each result goes to its element of the output.
#include "array_loop.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr std::int64_t kSpecies = 2;
constexpr std::int64_t kPositions[3] = {1, 2, 3};
constexpr std::int64_t kFractionPosition = 3;
constexpr std::int64_t kResultPosition = 1;
constexpr std::int64_t kMostAxes = 64;

// The operands, in the order of their strides in the layout.
constexpr int kTemperatures = 0;
constexpr int kFractions = 1;
constexpr int kOut = 2;
constexpr int kOperands = 3;

// Where the layout's fields stand (array_loop.h).
constexpr int kFirst = 1;
constexpr int kEnd = 2;
constexpr int kSpeciesStride = 3;
constexpr int kAddresses = 4;
constexpr int kShape = kAddresses + kOperands;

// A NumPy array may be unaligned (a view into a packed record, a buffer at an
// odd address): memcpy keeps every access defined without a copy of the
// array, and compiles to one load or store.
double read_at(const char* base, std::int64_t offset) {
  double value;
  std::memcpy(&value, base + offset, sizeof value);
  return value;
}

void write_at(char* base, std::int64_t offset, double value) {
  std::memcpy(base + offset, &value, sizeof value);
}

// The integer the layout holds an address in, as a pointer.
char* address(std::int64_t value) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): ctypes hands addresses over as integers
  return reinterpret_cast<char*>(static_cast<std::uintptr_t>(value));
}

// Walks the elements FIRST <= n < END in C order, the last axis innermost,
// and calls visit(temperature, fraction, out, species_stride) with the
// address of each operand's element.  The
// position of each row is worked out from its number, so the loop needs no
// index array (whose clearing the compiler would hand to memset, which a
// library without the C library lacks).
template <typename Visit>
int for_each_element(const std::int64_t* layout, Visit visit) {
  const std::int64_t ndim = layout[0];
  if (ndim < 0 || ndim > kMostAxes) {
    return -1;
  }
  const std::int64_t first = layout[kFirst];
  const std::int64_t end = layout[kEnd];
  const std::int64_t species_stride = layout[kSpeciesStride];
  char* base[kOperands];
  const std::int64_t* strides[kOperands];
  for (int i = 0; i < kOperands; ++i) {
    base[i] = address(layout[kAddresses + i]);
    strides[i] = layout + kShape + (i + 1) * ndim;
  }
  const std::int64_t* const shape = layout + kShape;
  if (ndim == 0) {
    if (first <= 0 && end > 0) {
      visit(base[kTemperatures], base[kFractions], base[kOut], species_stride);
    }
    return 0;
  }
  const std::int64_t last = ndim - 1;
  const std::int64_t row_length = shape[last];
  std::int64_t element = first;
  char* at[kOperands];
  while (element < end) {
    const std::int64_t row = element / row_length;
    const std::int64_t start = element % row_length;
    for (int i = 0; i < kOperands; ++i) {
      at[i] = base[i] + start * strides[i][last];
    }
    std::int64_t rest = row;
    for (std::int64_t axis = last - 1; axis >= 0; --axis) {
      const std::int64_t index = rest % shape[axis];
      rest /= shape[axis];
      for (int i = 0; i < kOperands; ++i) {
        at[i] += index * strides[i][axis];
      }
    }
    const std::int64_t count =
        row_length - start < end - element ? row_length - start : end - element;
    // The last axis's steps and the three addresses in locals, so that
    // they stay in registers across the routine's call.
    const std::int64_t t_step = strides[kTemperatures][last];
    const std::int64_t x_step = strides[kFractions][last];
    const std::int64_t out_step = strides[kOut][last];
    const char* temperature = at[kTemperatures];
    const char* fraction = at[kFractions];
    char* out = at[kOut];
    for (std::int64_t j = 0; j < count; ++j) {
      visit(temperature, fraction, out, species_stride);
      temperature += t_step;
      fraction += x_step;
      out += out_step;
    }
    element += count;
  }
  return 0;
}

// A spinning thread's hint to the processor, which lets the other hardware
// thread of its core run and saves power.
inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  __asm__ __volatile__("yield");
#endif
}

}  // namespace

extern "C" {

int kt38if_array_mixture(kt38if_mixture_fn routine, const std::int64_t* layout) {
  double rvars[4] = {};
  return for_each_element(layout, [&](const char* temperature, const char* fraction, char* out,
                                      std::int64_t species_stride) {
    rvars[0] = read_at(temperature, 0);
    rvars[2] = read_at(fraction, 0);
    rvars[3] = read_at(fraction, species_stride);
    double result = 0.0;
    routine(rvars, &kSpecies, &result, nullptr, kPositions, &kResultPosition, nullptr);
    write_at(out, 0, result);
  });
}

int kt38if_array_mean_molecular_weight(kt38if_puavmolw_fn routine, const std::int64_t* layout) {
  double rvars[4] = {};
  std::int64_t iflag = 0;
  return for_each_element(layout, [&](const char* /*temperature*/, const char* fraction, char* out,
                                      std::int64_t species_stride) {
    rvars[2] = read_at(fraction, 0);
    rvars[3] = read_at(fraction, species_stride);
    double result = 0.0;
    routine(rvars, &kSpecies, &result, nullptr, &kFractionPosition, &kResultPosition, &iflag);
    write_at(out, 0, result);
  });
}

double kt38if_array_mixture_one(kt38if_mixture_fn routine, double temperature_k, double x1,
                                double x2) {
  const double rvars[4] = {temperature_k, 0.0, x1, x2};
  double result = 0.0;
  routine(rvars, &kSpecies, &result, nullptr, kPositions, &kResultPosition, nullptr);
  return result;
}

double kt38if_array_mean_molecular_weight_one(kt38if_puavmolw_fn routine, double x1, double x2) {
  const double rvars[4] = {0.0, 0.0, x1, x2};
  double result = 0.0;
  std::int64_t iflag = 0;
  routine(rvars, &kSpecies, &result, nullptr, &kFractionPosition, &kResultPosition, &iflag);
  return result;
}

// NOLINTNEXTLINE(readability-non-const-parameter): __atomic_store_n writes it
void kt38if_array_mark(std::int64_t* mark, std::int64_t value) {
  __atomic_store_n(mark, value, __ATOMIC_SEQ_CST);
}

void kt38if_array_wait(const std::int64_t* marks, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) {
    while (__atomic_load_n(marks + i, __ATOMIC_SEQ_CST) != 0) {
      pause();
    }
  }
}

}  // extern "C"
