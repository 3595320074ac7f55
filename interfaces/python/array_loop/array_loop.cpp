// The loops behind the Python package's array calls.  The state array is the
// one a host passes: RVARS = (T, unused, x1, x2), IVPTR = (1, 2, 3), IXPTR =
// 3, and each result is stored straight into its element of the output.
#include "array_loop.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr std::int64_t kSpecies = 2;
constexpr std::int64_t kPositions[3] = {1, 2, 3};
constexpr std::int64_t kFractionPosition = 3;
constexpr std::int64_t kResultPosition = 1;
constexpr std::int64_t kMostAxes = 64;

// A NumPy array may be unaligned (a view into a packed record, a buffer at an
// odd address): memcpy keeps every read defined without a copy of the array,
// and compiles to one load.
double read_at(const char* base, std::int64_t offset) {
  double value;
  std::memcpy(&value, base + offset, sizeof value);
  return value;
}

// Walks the elements in C order, the last axis innermost, and calls
// visit(offsets) with the byte offset of each input.  The position of each
// row is worked out from its number, so the loop needs no index array (whose
// clearing the compiler would hand to memset, which a library without the C
// library lacks).
template <int Inputs, typename Visit>
int for_each_element(std::int64_t ndim, const std::int64_t* shape,
                     const std::int64_t* const (&strides)[Inputs], Visit visit) {
  if (ndim < 0 || ndim > kMostAxes) {
    return -1;
  }
  std::int64_t offset[Inputs];
  if (ndim == 0) {
    for (int i = 0; i < Inputs; ++i) {
      offset[i] = 0;
    }
    visit(offset);
    return 0;
  }
  const std::int64_t last = ndim - 1;
  std::int64_t rows = 1;
  for (std::int64_t axis = 0; axis < ndim; ++axis) {
    if (shape[axis] <= 0) {
      return 0;
    }
    if (axis < last) {
      rows *= shape[axis];
    }
  }
  for (std::int64_t row = 0; row < rows; ++row) {
    for (int i = 0; i < Inputs; ++i) {
      offset[i] = 0;
    }
    std::int64_t rest = row;
    for (std::int64_t axis = last - 1; axis >= 0; --axis) {
      const std::int64_t index = rest % shape[axis];
      rest /= shape[axis];
      for (int i = 0; i < Inputs; ++i) {
        offset[i] += index * strides[i][axis];
      }
    }
    for (std::int64_t j = 0; j < shape[last]; ++j) {
      visit(offset);
      for (int i = 0; i < Inputs; ++i) {
        offset[i] += strides[i][last];
      }
    }
  }
  return 0;
}

}  // namespace

extern "C" {

int kt38if_array_mixture(kt38if_mixture_fn routine, std::int64_t ndim, const std::int64_t* shape,
                         const char* temperatures_k, const std::int64_t* temperature_strides,
                         const char* fractions, const std::int64_t* fraction_strides,
                         std::int64_t species_stride, double* out) {
  const std::int64_t* const strides[2] = {temperature_strides, fraction_strides};
  double rvars[4] = {};
  double* result = out;
  return for_each_element<2>(ndim, shape, strides, [&](const std::int64_t(&offset)[2]) {
    rvars[0] = read_at(temperatures_k, offset[0]);
    rvars[2] = read_at(fractions, offset[1]);
    rvars[3] = read_at(fractions, offset[1] + species_stride);
    routine(rvars, &kSpecies, result, nullptr, kPositions, &kResultPosition, nullptr);
    ++result;
  });
}

int kt38if_array_mean_molecular_weight(kt38if_puavmolw_fn routine, std::int64_t ndim,
                                       const std::int64_t* shape, const char* fractions,
                                       const std::int64_t* fraction_strides,
                                       std::int64_t species_stride, double* out) {
  const std::int64_t* const strides[1] = {fraction_strides};
  double rvars[4] = {};
  std::int64_t iflag = 0;
  double* result = out;
  return for_each_element<1>(ndim, shape, strides, [&](const std::int64_t(&offset)[1]) {
    rvars[2] = read_at(fractions, offset[0]);
    rvars[3] = read_at(fractions, offset[0] + species_stride);
    routine(rvars, &kSpecies, result, nullptr, &kFractionPosition, &kResultPosition, &iflag);
    ++result;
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

}  // extern "C"
