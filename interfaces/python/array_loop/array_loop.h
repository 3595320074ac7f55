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
 * A call is described in LAYOUT, an array of 64-bit integers that the
 * package packs in one piece (each argument ctypes converts costs about as
 * much as ten routine calls):
 *
 *   LAYOUT[0]        NDIM, the number of axes, 0 to 64 (NumPy's limit)
 *   LAYOUT[1], [2]   FIRST and END: the elements FIRST <= n < END, numbered
 *                    in C order (the last axis fastest), are computed; a
 *                    thread's chunk.  END is at most the number of elements.
 *   LAYOUT[3]        the bytes between the two mole fractions of an element
 *   LAYOUT[4..6]     the addresses of the first temperature, the first pair
 *                    of fractions and the first element of OUT
 *   then NDIM extents, and NDIM strides in bytes for each of the
 *   temperatures, the fractions and OUT, zero along an axis that is
 *   broadcast: the arrays as NumPy describes them after broadcasting.
 *
 * Each result is stored in its element of OUT, which may have any strides
 * and need not be aligned, and nothing else is written.  Every input element
 * is read where its strides put it, so the caller keeps all of them inside
 * its arrays.  The loops return 0, or -1 without reading anything past
 * LAYOUT[0] or writing anything when NDIM lies outside 0..64.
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

/* ROUTINE, any mixture routine, at each temperature and pair of
 * fractions. */
KT38IF_ARRAY_API int kt38if_array_mixture(kt38if_mixture_fn routine, const int64_t* layout);

/* KT38IF_PUAVMOLW at each pair of fractions; the temperatures' address and
 * strides in LAYOUT are there but unused. */
KT38IF_ARRAY_API int kt38if_array_mean_molecular_weight(kt38if_puavmolw_fn routine,
                                                        const int64_t* layout);

/* One element, for a scalar call: what the loops store for it. */
KT38IF_ARRAY_API double kt38if_array_mixture_one(kt38if_mixture_fn routine, double temperature_k,
                                                 double x1, double x2);
KT38IF_ARRAY_API double kt38if_array_mean_molecular_weight_one(kt38if_puavmolw_fn routine,
                                                               double x1, double x2);

/* The threads of one call: each worker sets its MARK to 1 before it looks
 * at anything of the call and back to 0 when it touches nothing of it any
 * more, and the caller waits in kt38if_array_wait until all COUNT MARKS are
 * 0.  The wait is one foreign call that returns only then: no signal handler
 * of the caller's runs inside it, so nothing a handler raises (a
 * KeyboardInterrupt) can end the call while a worker writes.  The stores
 * and loads are atomic (sequentially consistent), and the wait spins, as the
 * loop has no C library to sleep with: it waits for chunks already taken,
 * each a few milliseconds at most. */
KT38IF_ARRAY_API void kt38if_array_mark(int64_t* mark, int64_t value);
KT38IF_ARRAY_API void kt38if_array_wait(const int64_t* marks, int64_t count);

#ifdef __cplusplus
}
#endif

#endif /* KT38IF_ARRAY_LOOP_H */
