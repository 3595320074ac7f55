// The loops behind the Python package's array calls.  The state array is the
// one a host passes: RVARS = (T, unused, x1, x2), IVPTR = (1, 2, 3), IXPTR =
// 3, and each result goes to its element of the output.
#include "array_loop.h"

#include <cstdint>
#include <cstring>

#include "library_image.h"
#include "vector_paths.h"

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

// A run of elements along the last axis: each operand's first element and
// its step in bytes.
struct Row {
  const char* temperature;
  const char* fraction;
  char* out;
  std::int64_t species_stride;
  std::int64_t count;
  std::int64_t temperature_step;
  std::int64_t fraction_step;
  std::int64_t out_step;
};

// Walks the elements FIRST <= n < END in C order, the last axis innermost,
// and calls visit_row(row) for each run of them along the last axis.  The
// position of each row is worked out from its number, so the loop needs no
// index array (whose clearing the compiler would hand to memset, which a
// library without the C library lacks).
template <typename VisitRow>
int for_each_row(const std::int64_t* layout, VisitRow visit_row) {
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
      visit_row(Row{base[kTemperatures], base[kFractions], base[kOut], species_stride, 1, 0, 0, 0});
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
    visit_row(Row{at[kTemperatures], at[kFractions], at[kOut], species_stride, count,
                  strides[kTemperatures][last], strides[kFractions][last], strides[kOut][last]});
    element += count;
  }
  return 0;
}

// Calls visit(temperature, fraction, out, species_stride) with the address
// of each operand's element, in the order of for_each_row.
template <typename Visit>
int for_each_element(const std::int64_t* layout, Visit visit) {
  return for_each_row(layout, [&](const Row& row) {
    // The steps and the three addresses in locals, so that they stay in
    // registers across the routine's call.
    const std::int64_t t_step = row.temperature_step;
    const std::int64_t x_step = row.fraction_step;
    const std::int64_t out_step = row.out_step;
    const char* temperature = row.temperature;
    const char* fraction = row.fraction;
    char* out = row.out;
    for (std::int64_t j = 0; j < row.count; ++j) {
      visit(temperature, fraction, out, row.species_stride);
      temperature += t_step;
      fraction += x_step;
      out += out_step;
    }
  });
}

// Runs the kernel on a row, a block at a time: each block's values are
// gathered from their strides, evaluated, and each result stored in its
// element of OUT.  A block's values are all read before any is written.
void evaluate_row(kt38if::vector::Kernel kernel, kt38if::vector::Property property,
                  const kt38if::vector::OneCall& nan_lanes, kt38if::vector::Block& block,
                  const Row& row) {
  constexpr std::int64_t kBlock = kt38if::vector::kBlockValues;
  for (std::int64_t done = 0; done < row.count; done += kBlock) {
    const int count = static_cast<int>(row.count - done < kBlock ? row.count - done : kBlock);
    const char* fraction = row.fraction + done * row.fraction_step;
    for (int i = 0; i < count; ++i) {
      block.x1[i] = read_at(fraction, i * row.fraction_step);
      block.x2[i] = read_at(fraction, i * row.fraction_step + row.species_stride);
    }
    // The mean molecular weight has no temperatures to read (array_loop.h)
    // and uses none: any will do but 0, whose fill the compiler would hand
    // to memset, which a library without the C library lacks.
    if (property == kt38if::vector::Property::kMeanMolecularWeight) {
      for (int i = 0; i < count; ++i) {
        block.temperature_k[i] = 1.0;
      }
    } else {
      const char* temperature = row.temperature + done * row.temperature_step;
      for (int i = 0; i < count; ++i) {
        block.temperature_k[i] = read_at(temperature, i * row.temperature_step);
      }
    }
    // The last lane is filled with copies of the first value, whose results
    // go nowhere.
    for (int i = count; i < kBlock; ++i) {
      block.temperature_k[i] = block.temperature_k[0];
      block.x1[i] = block.x1[0];
      block.x2[i] = block.x2[0];
    }
    block.count = count;
    kernel(property, block);
    // Each NaN's sign and payload from one call (vector_paths.h, OneCall).
    for (int i = 0; i < count; ++i) {
      if (block.result[i] != block.result[i]) {
        block.result[i] =
            nan_lanes.call(nan_lanes.routine, block.temperature_k[i], block.x1[i], block.x2[i]);
      }
    }
    char* out = row.out + done * row.out_step;
    for (int i = 0; i < count; ++i) {
      write_at(out, i * row.out_step, block.result[i]);
    }
  }
}

// The one temperature the mean molecular weight's runs read, and ignore.
constexpr double kUnusedTemperatureK = 1.0;

// The row as a Run, where its layout is one the kernels read in place
// (vector_paths.h); false for any other, which goes a block at a time.
bool as_run(kt38if::vector::Property property, const Row& row,
            const kt38if::vector::OneCall& nan_lanes, kt38if::vector::Run* run) {
  using kt38if::vector::Fractions;
  using kt38if::vector::Temperatures;
  constexpr std::int64_t kDouble = sizeof(double);
  // OUT the temperatures themselves goes a block at a time, which reads a
  // block before it writes it: a NaN's inputs are read again.
  if (row.out_step != kDouble || row.out == row.temperature) {
    return false;
  }
  if (property == kt38if::vector::Property::kMeanMolecularWeight) {
    run->temperatures = Temperatures::kOne;
    run->temperature_k = reinterpret_cast<const char*>(&kUnusedTemperatureK);
  } else if (row.temperature_step == kDouble || row.temperature_step == 0) {
    run->temperatures = row.temperature_step == 0 ? Temperatures::kOne : Temperatures::kContiguous;
    run->temperature_k = row.temperature;
  } else {
    return false;
  }
  if (row.fraction_step == 0) {
    run->fractions = Fractions::kOnePair;
  } else if (row.fraction_step == 2 * kDouble && row.species_stride == kDouble) {
    run->fractions = Fractions::kPairs;
  } else if (row.fraction_step == kDouble) {
    run->fractions = Fractions::kEachContiguous;
  } else {
    return false;
  }
  run->x1 = row.fraction;
  run->x2 = row.fraction + row.species_stride;
  run->result = row.out;
  run->count = row.count;
  run->nan_lanes = nan_lanes;
  return true;
}

// A routine's address as the package passes it, as the routine's type.
template <typename Routine>
Routine as_routine(const void* routine) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): code, never written
  return reinterpret_cast<Routine>(const_cast<void*>(routine));
}

// The routine called once, as kt38if_array_mixture_one and
// kt38if_array_mean_molecular_weight_one call it.
double call_mixture(const void* routine, double temperature_k, double x1, double x2) {
  return kt38if_array_mixture_one(as_routine<kt38if_mixture_fn>(routine), temperature_k, x1, x2);
}

double call_mean_molecular_weight(const void* routine, double /*temperature_k*/, double x1,
                                  double x2) {
  return kt38if_array_mean_molecular_weight_one(as_routine<kt38if_puavmolw_fn>(routine), x1, x2);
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

const char* kt38if_array_library_image() { return KT38IF_LIBRARY_IMAGE_SHA256; }

const char* kt38if_array_vector_path_name(int path) { return kt38if::vector::path_name(path); }

int kt38if_array_vector_path_runs(int path) {
  return kt38if::vector::runnable_kernel(path) != nullptr ? 1 : 0;
}

int kt38if_array_vector_best_path() { return kt38if::vector::best_path(); }

int kt38if_array_vector(int path, int property, const std::int64_t* layout, const void* routine) {
  const kt38if::vector::Kernel kernel = kt38if::vector::runnable_kernel(path);
  const kt38if::vector::RunKernel run_kernel = kt38if::vector::runnable_run_kernel(path);
  if (kernel == nullptr || run_kernel == nullptr || property < 0 ||
      property >= kt38if::vector::kProperties || routine == nullptr) {
    return -2;
  }
  const kt38if::vector::OneCall nan_lanes = {
      property == static_cast<int>(kt38if::vector::Property::kMeanMolecularWeight)
          ? call_mean_molecular_weight
          : call_mixture,
      routine};
  // Not cleared: filled before it is read (clearing would call memset,
  // which a library without the C library lacks).
  kt38if::vector::Block block;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  const auto chosen = static_cast<kt38if::vector::Property>(property);
  return for_each_row(layout, [&](const Row& row) {
    kt38if::vector::Run run;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    std::int64_t done = 0;
    if (as_run(chosen, row, nan_lanes, &run)) {
      done = run_kernel(chosen, run);
    }
    if (done < row.count) {
      Row rest = row;
      rest.temperature += done * row.temperature_step;
      rest.fraction += done * row.fraction_step;
      rest.out += done * row.out_step;
      rest.count -= done;
      evaluate_row(kernel, chosen, nan_lanes, block, rest);
    }
  });
}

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
