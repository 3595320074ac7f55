/*
 * kt38if.h -- gas-mixture property routines for a nitrogen/oxygen mixture
 *
 * The library exports the routines declared below, which a host program
 * resolves by name and calls with seven addresses.  Every argument is passed by address, scalars
 * included; no routine returns a value.  Results travel only through the
 * host's own arrays.
 *
 * Species
 *   species 1: molecular weight 28 g/mol, nitrogen heat-capacity and
 *              viscosity constants
 *   species 2: molecular weight 32 g/mol, oxygen constants
 *
 * Argument kinds
 *   RVARS   const double*   host array holding the temperature [K] and the
 *                           mole fractions; read only
 *   RPROPS  double*         host array receiving the result(s)
 *   NSPEC   const int64_t*  number of species whose values are read or
 *                           written (the library holds two)
 *   IVPTR   const int64_t*  three positions into RVARS: (1) the temperature,
 *                           (2) unused and never read, (3) the mole fraction
 *                           of species 1; species i stands at IVPTR(3) + i - 1
 *   IXPTR   const int64_t*  position in RVARS of the mole fraction of
 *                           species 1; species i stands at IXPTR + i - 1
 *   IPPTR   const int64_t*  position in RPROPS of the (first) result
 *   IFLAG   int64_t*        one integer that KT38IF_PUAVMOLW sets to 1
 *
 * Positions count from 1: position p names the element p - 1 reals after the
 * address passed.  Counts and positions are full 64-bit signed integers and
 * are never narrowed.  Array lengths are never passed: the host keeps every
 * position and every run of NSPEC elements inside its arrays.
 *
 * Slots documented as "unused" are never dereferenced: any address, null
 * included, may be passed there.
 *
 * Guarantees
 *   - A routine writes nothing but its result element(s) of RPROPS and, for
 *     KT38IF_PUAVMOLW, IFLAG.  All reals are read before the result is
 *     stored, so one array may serve as both RVARS and RPROPS, even with the
 *     result position equal to the temperature position.
 *   - No routine allocates, locks, performs I/O or keeps state: every routine
 *     may be called at any time, from any number of threads at once, as long
 *     as the arrays written by concurrent calls do not overlap.
 *   - Mole fractions are used as given: they are not normalised, and
 *     fractions that are negative or do not add up to 1 enter unchanged.
 *   - Every operation is IEEE double arithmetic in the order stated beside
 *     each routine, with no fused multiply-add, and each species term
 *     10^e_i of the viscosity is correctly rounded (the library's own power
 *     of ten, not the platform's): every routine gives the same bits on any
 *     x86-64 or ARM64 processor, on Linux or Windows, on any thread and at
 *     any x87 precision.
 *   - errno is never written, and no routine changes the floating-point
 *     environment.  The routines assume the one every thread starts with:
 *     round to nearest.  With flush-to-zero set, a result that would be
 *     subnormal is flushed to 0.  With denormals-are-zero set, the processor
 *     reads a subnormal input (a temperature or a fraction) as 0, so the
 *     results computed from it may change, normal ones included.  A call
 *     whose inputs and results are all normal numbers or zeros keeps its
 *     bits under both.
 *   - A valid call (one whose results are finite) raises no invalid,
 *     divide-by-zero or overflow exception, so unmasked traps do not fire,
 *     with one exception: KT38IF_PUGVISC at -5.02e-307 < T < 0 (see there).
 *     T = 0 raises divide-by-zero, since 1/T divides by zero.  A quiet NaN
 *     anywhere in the state passes through every routine to a NaN result
 *     without raising invalid.
 *
 * Behaviour outside the host's contract
 *   - NSPEC of zero or less means no species: see each routine for whether it
 *     then stores 0 or nothing.
 *   - NSPEC above 2 is treated as 2: nothing is read beyond the second
 *     species, and KT38IF_PUMOLWTS stores two values.
 *   - A position that names no element, where the call would use it
 *     (IVPTR(1), IVPTR(3), IXPTR or IPPTR): the call stores nothing in
 *     RPROPS and reads no real.  A position names no element when it is
 *     below 1, or when the element, or the run of NSPEC elements it starts,
 *     would lie past the end of the address space (the address, array +
 *     position - 1 reals, would wrap round; on a 64-bit machine any position
 *     above 2^61 does, on wasm32 any above 2^29).  KT38IF_PUAVMOLW still
 *     sets IFLAG to 1.
 *
 * Units: temperature K, molecular weight g/mol, enthalpy kJ/mol, heat
 * capacity kJ/(mol*K), viscosity Pa*s.
 *
 * Calling convention: the platform's standard one for a function of seven
 * pointer arguments.  On x86-64 (Windows and Linux) there is only one, so no
 * __stdcall or __cdecl variants exist.  Exported names are exactly the
 * upper-case names below, undecorated.
 *
 * Version: kt38if_version.h, included below, defines KT38IF_VERSION (a
 * string such as "1.0.0") and the numbers KT38IF_VERSION_MAJOR, _MINOR and
 * _PATCH of this header, for tests at compile time:
 *   #if KT38IF_VERSION_MAJOR != 1
 *   #error "this host is written for kt38if 1.x"
 *   #endif
 * The major version changes only when a routine's arguments or results do.
 * The library exports no version routine: its exports are the names below.
 */
#ifndef KT38IF_H
#define KT38IF_H

#include <stddef.h> /* NOLINT(modernize-deprecated-headers): NULL, for the unused slots */
#include <stdint.h> /* NOLINT(modernize-deprecated-headers): also a C header */

#include "kt38if_version.h"

#if defined(_WIN32)
#if defined(KT38IF_BUILDING_LIBRARY)
#define KT38IF_API __declspec(dllexport)
#else
#define KT38IF_API __declspec(dllimport)
#endif
#elif defined(KT38IF_BUILDING_LIBRARY)
#define KT38IF_API __attribute__((visibility("default")))
#else
#define KT38IF_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * KT38IF_PUMOLWTS -- molecular weights of the species
 *
 *   slot 3  rprops  RPROPS, written: element ipptr + i - 1 receives the
 *                   molecular weight of species i [g/mol], i = 1..NSPEC
 *   slot 4  nspec   NSPEC
 *   slot 6  ipptr   IPPTR, position of the first result
 *   slots 1, 2, 5, 7 unused
 *
 * Stores 28.0 then 32.0.  NSPEC of zero or less: stores nothing.  Reads
 * nothing from the host but NSPEC and IPPTR.
 */
KT38IF_API void KT38IF_PUMOLWTS(const void* unused1, const void* unused2, double* rprops,
                                const int64_t* nspec, const void* unused5, const int64_t* ipptr,
                                const void* unused7);

/*
 * KT38IF_PUAVMOLW -- mean molecular weight of the mixture
 *
 *   slot 1  rvars   RVARS: mole fraction x_i at position ixptr + i - 1
 *   slot 2  nspec   NSPEC
 *   slot 3  rprops  RPROPS, written: element ipptr receives
 *                   M = x_1*M_1 + ... + x_NSPEC*M_NSPEC [g/mol]
 *   slot 5  ixptr   IXPTR, position of the fraction of species 1
 *   slot 6  ipptr   IPPTR, position of the result
 *   slot 7  iflag   IFLAG, written: set to 1 on every call
 *   slot 4  unused
 *
 * NSPEC of zero or less: stores 0 and does not read IXPTR.
 */
KT38IF_API void KT38IF_PUAVMOLW(const double* rvars, const int64_t* nspec, double* rprops,
                                const void* unused4, const int64_t* ixptr, const int64_t* ipptr,
                                int64_t* iflag);

/*
 * KT38IF_PUGENTHM -- molar enthalpy of the mixture, measured from 273.15 K
 *
 *   slot 1  rvars   RVARS: temperature T at position ivptr[0], mole fraction
 *                   x_i at position ivptr[2] + i - 1
 *   slot 2  nspec   NSPEC
 *   slot 3  rprops  RPROPS, written: element ipptr receives h [kJ/mol]
 *   slot 5  ivptr   IVPTR (ivptr[1] is never read)
 *   slot 6  ipptr   IPPTR, position of the result
 *   slots 4, 7 unused
 *
 *   S = x_1*Cp_1(T) + ... + x_NSPEC*Cp_NSPEC(T)       [J/(mol*K)]
 *   h = (S * 0.001) * (T - 273.15)
 *
 * The heat capacity at T times the temperature difference: the heat capacity
 * is not integrated over the interval.  Zero at 273.15 K, negative below.
 * NSPEC of zero or less: S is 0 and the temperature is still read, so h is
 * 0 for a finite T (-0 below 273.15 K) and NaN for a NaN or infinite T; with
 * IVPTR(1) below 1 nothing is stored.
 */
KT38IF_API void KT38IF_PUGENTHM(const double* rvars, const int64_t* nspec, double* rprops,
                                const void* unused4, const int64_t* ivptr, const int64_t* ipptr,
                                const void* unused7);

/*
 * KT38IF_PUGHCAPMCV -- molar heat capacity of the mixture
 *
 *   slots as KT38IF_PUGENTHM; element ipptr of RPROPS receives
 *   cp = (x_1*Cp_1(T) + ... + x_NSPEC*Cp_NSPEC(T)) * 0.001   [kJ/(mol*K)]
 *
 * Cp_i(T) = ((d_i*T + c_i)*T + b_i)*T + a_i in J/(mol*K), with (as the
 * library's tables hold them; stated here for the host's engineers)
 *   species 1: a = 31.15,  b = -0.01356,  c = 2.679e-5, d = -1.168e-8
 *   species 2: a = 28.106, b = -3.68e-6,  c = 1.745e-5, d = -1.065e-8
 * NSPEC of zero or less: stores 0 without reading RVARS or IVPTR.
 */
KT38IF_API void KT38IF_PUGHCAPMCV(const double* rvars, const int64_t* nspec, double* rprops,
                                  const void* unused4, const int64_t* ivptr, const int64_t* ipptr,
                                  const void* unused7);

/*
 * KT38IF_PUGVISC -- viscosity of the mixture
 *
 *   slots as KT38IF_PUGENTHM; element ipptr of RPROPS receives
 *   mu = (x_1*mu_1 + ... + x_NSPEC*mu_NSPEC) * 0.001   [Pa*s]
 *
 * mu_i = 10^((1/T - 1/B_i) * A_i) in centipoise, 10^e correctly rounded, with
 *   species 1: A = 90.3,  B = 46.14 K
 *   species 2: A = 85.68, B = 51.5 K
 * Exactly 1 cP at T = B_i.  T = 0 gives an infinite result (NaN where a
 * fraction is zero); nothing guards against it.  For -5.02e-307 < T < 0
 * (|T| below A_1 / DBL_MAX) the exponent (1/T - 1/B_1) * A_1 overflows to
 * -infinity: the result is 0, and the overflow exception is raised (and
 * traps where it is unmasked) although the result is finite.  NSPEC of zero
 * or less: stores 0 without reading RVARS or IVPTR.
 */
KT38IF_API void KT38IF_PUGVISC(const double* rvars, const int64_t* nspec, double* rprops,
                               const void* unused4, const int64_t* ivptr, const int64_t* ipptr,
                               const void* unused7);

/* NOLINTBEGIN(modernize-use-using): also a C header */
/* Pointer types for hosts that resolve the routines at run time
 * (dlsym, GetProcAddress). */
typedef void (*kt38if_pumolwts_fn)(const void*, const void*, double*, const int64_t*, const void*,
                                   const int64_t*, const void*);
typedef void (*kt38if_puavmolw_fn)(const double*, const int64_t*, double*, const void*,
                                   const int64_t*, const int64_t*, int64_t*);
typedef void (*kt38if_mixture_fn)(const double*, const int64_t*, double*, const void*,
                                  const int64_t*, const int64_t*, const void*);
/* NOLINTEND(modernize-use-using) */

#ifdef __cplusplus
}
#endif

#endif /* KT38IF_H */
