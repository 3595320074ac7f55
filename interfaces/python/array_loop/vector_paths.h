// The vector paths of the array loops: one kernel per instruction set, each
// in its own file with its own target flags, and the processor's choice
// among them, made at run time.
#ifndef KT38IF_ARRAY_LOOP_VECTOR_PATHS_H
#define KT38IF_ARRAY_LOOP_VECTOR_PATHS_H

#include <cstdint>

#include "routine_list.h"

namespace kt38if::vector {

// The routines the kernels evaluate, numbered as the routine table's
// "vector" column numbers them (routine_list.h, written from it).
enum class Property : int {
  kHeatCapacity = KT38IF_VECTOR_PUGHCAPMCV,
  kEnthalpy = KT38IF_VECTOR_PUGENTHM,
  kViscosity = KT38IF_VECTOR_PUGVISC,
  kMeanMolecularWeight = KT38IF_VECTOR_PUAVMOLW
};
inline constexpr int kProperties = KT38IF_VECTOR_ROUTINE_COUNT;

// The values a kernel takes at once, gathered from the arrays' strides: a
// block stays under the 4 KiB past which Windows code probes the stack (a
// call the DLL, importing nothing, cannot make).
inline constexpr int kBlockValues = 64;

struct Block {
  int count;  // 1 .. kBlockValues; the arrays are filled up to a whole lane
  double temperature_k[kBlockValues];
  double x1[kBlockValues];
  double x2[kBlockValues];
  double result[kBlockValues];
};

using Kernel = void (*)(Property property, Block& block);

// A row whose operands the kernel can read and write where they lie, with
// no block to gather them into: OUT contiguous and apart from the inputs,
// the temperatures contiguous or one value for the whole row, the fractions
// one pair for the whole row, pairs side by side (an array of shape (n, 2)),
// or each species contiguous.  The arrays and the broadcast cases NumPy
// makes most often.
enum class Temperatures : int { kContiguous, kOne };
enum class Fractions : int { kOnePair, kPairs, kEachContiguous };

// One call of the routine the kernel evaluates, for a lane whose result is
// a NaN: which of two NaN operands an instruction passes on follows the
// order the compiler gave the operands, which the routine's code and a
// kernel's need not share, so the routine itself gives such a lane its
// sign and payload.
struct OneCall {
  double (*call)(const void* routine, double temperature_k, double x1, double x2);
  const void* routine;
};

struct Run {
  std::int64_t count;
  Temperatures temperatures;
  Fractions fractions;
  const char* temperature_k;  // unread for the mean molecular weight
  const char* x1;
  const char* x2;  // x1's successor in memory for kPairs
  char* result;
  OneCall nan_lanes;
};

// Evaluates the run's whole lanes and returns how many elements that is (a
// multiple of the lane count); the rest go a block at a time.
using RunKernel = std::int64_t (*)(Property property, const Run& run);

// The paths, numbered from 0 in the order array_loop.h gives.
int path_count();
// Its kernel where this processor (and its system) runs it, else null;
// null too for a number that names no path.
Kernel runnable_kernel(int path);
// Its kernel for a Run, on the same terms.
RunKernel runnable_run_kernel(int path);
// Its name ("baseline", "avx2", ...), or null past the end.
const char* path_name(int path);
// The last path that runs here: the widest.
int best_path();

// Each defined by its vector_*.cpp, where the build has it.
void baseline_kernel(Property property, Block& block);
std::int64_t baseline_kernel_run(Property property, const Run& run);
#if defined(__x86_64__) || defined(_M_X64)
void avx2_kernel(Property property, Block& block);
std::int64_t avx2_kernel_run(Property property, const Run& run);
void avx512_kernel(Property property, Block& block);
std::int64_t avx512_kernel_run(Property property, const Run& run);
#endif

}  // namespace kt38if::vector

#endif
