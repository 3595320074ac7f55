/*
 * array_loop.h -- the Python package's loop over arrays of states
 *
 * The package hands this small library the addresses of the kt38if routines
 * it resolved, and the library calls them once per element, exactly as the
 * package's per-value path would: every value is one call of the kt38if
 * library, with the same bits.  Nothing here computes a property.
 *
 * It depends on no Python C API and on no C library, so one build serves
 * every Python 3 on a platform, loaded with ctypes, which releases the GIL
 * around each call: threads that work on separate chunks run in parallel.
 *
 * Arrays are described as NumPy describes them after broadcasting: NDIM
 * extents in SHAPE and, for each input, NDIM strides in bytes, zero for an
 * axis that is broadcast.  The two mole fractions of an element stand
 * SPECIES_STRIDE bytes apart.  Results are written in C order to OUT, one
 * double per element, and nothing else is written.  Every input element is
 * read where its strides put it, so the caller keeps all of them inside its
 * arrays.  NDIM of 0 means one element.  The loops return 0, or -1 without
 * reading or writing anything when NDIM lies outside 0..64 (NumPy's limit).
 */
#ifndef KT38IF_ARRAY_LOOP_H
#define KT38IF_ARRAY_LOOP_H

#include <stdint.h> /* NOLINT(modernize-deprecated-headers): also a C header */

#include "kt38if.h"

#if defined(_WIN32)
#define KT38IF_ARRAY_API __declspec(dllexport)
#else
#define KT38IF_ARRAY_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ROUTINE (KT38IF_PUGENTHM, KT38IF_PUGHCAPMCV or KT38IF_PUGVISC) at each
 * temperature and pair of fractions. */
KT38IF_ARRAY_API int kt38if_array_mixture(kt38if_mixture_fn routine, int64_t ndim,
                                          const int64_t* shape, const char* temperatures_k,
                                          const int64_t* temperature_strides, const char* fractions,
                                          const int64_t* fraction_strides, int64_t species_stride,
                                          double* out);

/* KT38IF_PUAVMOLW at each pair of fractions. */
KT38IF_ARRAY_API int kt38if_array_mean_molecular_weight(kt38if_puavmolw_fn routine, int64_t ndim,
                                                        const int64_t* shape, const char* fractions,
                                                        const int64_t* fraction_strides,
                                                        int64_t species_stride, double* out);

/* One element, for a scalar call: what the loops store for it. */
KT38IF_ARRAY_API double kt38if_array_mixture_one(kt38if_mixture_fn routine, double temperature_k,
                                                 double x1, double x2);
KT38IF_ARRAY_API double kt38if_array_mean_molecular_weight_one(kt38if_puavmolw_fn routine,
                                                               double x1, double x2);

#ifdef __cplusplus
}
#endif

#endif /* KT38IF_ARRAY_LOOP_H */
