// A stand-in for the library that exports every routine of the routine
// list and answers 666 to every call, so that a test can tell which of two
// files the table program loaded.  Built with KT38IF_PLANTED_UNBOUND, every
// routine first calls a function no file defines: a loader that binds
// functions only when first called would load it and fail at the call.  Each routine is defined
// with its kind's parameter list as the header declares it; the header itself stays out, as it
// would declare the names for import.
#include <cstdint>

#include "routine_list.h"

#if defined(_WIN32)
#define EXPORTED extern "C" __declspec(dllexport)
#else
#define EXPORTED extern "C" __attribute__((visibility("default")))
#endif

#if defined(KT38IF_PLANTED_UNBOUND)
extern "C" void kt38if_defined_nowhere();
#endif

namespace {
void answer(double* rprops, const std::int64_t* ipptr, int count) {
#if defined(KT38IF_PLANTED_UNBOUND)
  kt38if_defined_nowhere();
#endif
  for (int i = 0; i < count; ++i) {
    rprops[*ipptr - 1 + i] = 666.0;
  }
}
}  // namespace

// One definition for each kind, chosen by the pointer type's name.
#define PLANTED_kt38if_pumolwts_fn(name)                                                         \
  EXPORTED void name(const void*, const void*, double* rprops, const std::int64_t*, const void*, \
                     const std::int64_t* ipptr, const void*) {                                   \
    answer(rprops, ipptr, 2);                                                                    \
  }
#define PLANTED_kt38if_puavmolw_fn(name)                                                    \
  EXPORTED void name(const double*, const std::int64_t*, double* rprops, const void*,       \
                     const std::int64_t*, const std::int64_t* ipptr, std::int64_t* iflag) { \
    answer(rprops, ipptr, 1);                                                               \
    *iflag = 1;                                                                             \
  }
#define PLANTED_kt38if_mixture_fn(name)                                               \
  EXPORTED void name(const double*, const std::int64_t*, double* rprops, const void*, \
                     const std::int64_t*, const std::int64_t* ipptr, const void*) {   \
    answer(rprops, ipptr, 1);                                                         \
  }
#define PLANTED_ROUTINE(name, member, type) PLANTED_##type(name)

KT38IF_ROUTINES(PLANTED_ROUTINE)
