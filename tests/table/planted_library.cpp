// A stand-in for the library that exports the five routine names and
// answers 666 to every call, so that a test can tell which of two files the
// table program loaded.
#include <cstdint>

#if defined(_WIN32)
#define EXPORTED extern "C" __declspec(dllexport)
#else
#define EXPORTED extern "C" __attribute__((visibility("default")))
#endif

namespace {
void answer(double* rprops, const std::int64_t* ipptr, int count) {
  for (int i = 0; i < count; ++i) {
    rprops[*ipptr - 1 + i] = 666.0;
  }
}
}  // namespace

EXPORTED void KT38IF_PUMOLWTS(const void*, const void*, double* rprops, const std::int64_t*,
                              const void*, const std::int64_t* ipptr, const void*) {
  answer(rprops, ipptr, 2);
}
EXPORTED void KT38IF_PUAVMOLW(const double*, const std::int64_t*, double* rprops, const void*,
                              const std::int64_t*, const std::int64_t* ipptr, std::int64_t* iflag) {
  answer(rprops, ipptr, 1);
  *iflag = 1;
}
EXPORTED void KT38IF_PUGENTHM(const double*, const std::int64_t*, double* rprops, const void*,
                              const std::int64_t*, const std::int64_t* ipptr, const void*) {
  answer(rprops, ipptr, 1);
}
EXPORTED void KT38IF_PUGHCAPMCV(const double*, const std::int64_t*, double* rprops, const void*,
                                const std::int64_t*, const std::int64_t* ipptr, const void*) {
  answer(rprops, ipptr, 1);
}
EXPORTED void KT38IF_PUGVISC(const double*, const std::int64_t*, double* rprops, const void*,
                             const std::int64_t*, const std::int64_t* ipptr, const void*) {
  answer(rprops, ipptr, 1);
}
