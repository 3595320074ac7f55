/*
 * array_loop.h -- the Python package's loop over arrays of states
 *
 * The package hands this small library the addresses of the kt38if routines
 * it resolved, and the library calls them once per element, exactly as the
 * package's per-value path would: every value is one call of the kt38if
 * library, with the same bits.  Nothing here computes a property.
 *
 * Beside the loops that call a routine per element, the vector loop
 * evaluates the library's own algorithm in lanes, with the bits one call
 * gives (vector_kernel.h): the package takes it only for the very library it
 * was built with.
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

/* The image digest (kt38if/_identity.py) of the kt38if library this loop
 * was built with, as 64 lowercase hex digits: the package takes the vector
 * loop for that library only. */
KT38IF_ARRAY_API const char* kt38if_array_library_image(void);

/* The vector loop's paths, numbered from 0: on x86-64 "baseline" (SSE2),
 * "avx2" and "avx512"; on ARM64 "neon".  The name of PATH, or NULL past the
 * last. */
KT38IF_ARRAY_API const char* kt38if_array_vector_path_name(int path);

/* 1 when this processor and its system run PATH, else 0. */
KT38IF_ARRAY_API int kt38if_array_vector_path_runs(int path);

/* The widest path that runs here, which the package takes. */
KT38IF_ARRAY_API int kt38if_array_vector_best_path(void);

/* PROPERTY at each element, as the loops above give it through the
 * library's routine: PROPERTY is the routine's number in the routine
 * table's "vector" column (routine_list.h's KT38IF_VECTOR_ROUTINES: the
 * heat capacity, the enthalpy, the viscosity, the mean molecular weight,
 * for which the temperatures' address and strides in LAYOUT are there but
 * unused).  The elements are read and
 * written a block at a time, so OUT shares no memory with an input, or
 * shares it only element for element (OUT the temperatures themselves).  Returns 0; -1 as
 * the loops above; -2, having read nothing past LAYOUT[0] and written
 * nothing, for a PATH that does not run here or a PROPERTY the column does not
 * give. */
KT38IF_ARRAY_API int kt38if_array_vector(int path, int property, const int64_t* layout);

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
