// The vector paths of the array loops: one kernel per instruction set, each
// in its own file with its own target flags, and the processor's choice
// among them, made at run time.
#ifndef KT38IF_ARRAY_LOOP_VECTOR_PATHS_H
#define KT38IF_ARRAY_LOOP_VECTOR_PATHS_H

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

// The paths, numbered from 0 in the order array_loop.h gives.
int path_count();
// Its kernel where this processor (and its system) runs it, else null;
// null too for a number that names no path.
Kernel runnable_kernel(int path);
// Its name ("baseline", "avx2", ...), or null past the end.
const char* path_name(int path);
// The last path that runs here: the widest.
int best_path();

// Each defined by its vector_*.cpp, where the build has it.
void baseline_kernel(Property property, Block& block);
#if defined(__x86_64__) || defined(_M_X64)
void avx2_kernel(Property property, Block& block);
void avx512_kernel(Property property, Block& block);
#endif

}  // namespace kt38if::vector

#endif
