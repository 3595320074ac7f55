// The mole-fraction-weighted mean molecular weight.
#include <cstdint>

#include "boundary/positions.h"
#include "boundary/species_count.h"
#include "kt38if.h"
#include "properties/mean_molecular_weight.h"
#include "species/tables.h"

using kt38if::boundary::all_well_inside;
using kt38if::boundary::element;
using kt38if::boundary::likely;
using kt38if::boundary::names_element;
using kt38if::boundary::names_run;
using kt38if::boundary::Position;
using kt38if::boundary::PositionIn;
using kt38if::boundary::with_species_in_use;
using kt38if::species::MOLWT;

namespace kt38if::routines {

[[gnu::always_inline]] inline void mean_molecular_weight_call(const double* rvars,
                                                              const int64_t* nspec, double* rprops,
                                                              const int64_t* ixptr,
                                                              const int64_t* ipptr,
                                                              int64_t* iflag) {
  with_species_in_use(
      *nspec, [&](auto species) __attribute__((always_inline)) {
        const Position result_position = *ipptr;
        // With no species IXPTR is never read and no fraction is needed.
        const Position fraction_position = species > 0 ? *ixptr : 1;
        bool well_inside = false;
        if constexpr (species > 0) {
          well_inside = all_well_inside(PositionIn<double>{rprops, result_position},
                                        PositionIn<double>{rvars, fraction_position});
        } else {
          well_inside = all_well_inside(PositionIn<double>{rprops, result_position});
        }
        // The exact checks inline: a call out of line would keep the flag's
        // address in a saved register on every call.
        if (likely(well_inside ||
                   (names_element(rprops, result_position) &&
                    (species == 0 || names_run(rvars, fraction_position, species))))) {
          *element(rprops, result_position) = kt38if::properties::mean_molecular_weight_g_per_mol(
              element(rvars, fraction_position), species);
        }
      });
  // The host may test the flag after any call, so it is set even when nothing
  // was stored.
  *iflag = 1;
}

}  // namespace kt38if::routines

// On x86-64 ELF (System V calling convention, 64-bit pointers) the call
// every host makes, NSPEC of 2 or more with both positions well inside
// their arrays, is written out in 24 instructions; every other call goes
// on, its arguments as the host gave them, to the form above, which
// decides it from the start.  The quick test is all_well_inside
// (boundary/positions.h) for RPROPS at IPPTR and RVARS at IXPTR: the or of
// both addresses and both offsets (position - 1) below 2^59, the bound the
// static_assert below ties to positions.h.  The arithmetic is the form
// above's as GCC compiles it, operation for operation and each operand on
// the side GCC's code puts it: (M_1 x_1 + 0) + M_2 x_2.
//
// Why it is written out: on the AMD EPYC machine the benchmarks run on,
// GCC's code (27 instructions in one straight run) took 1.56 to 1.78 ns a
// call in kt38if_bench, against 1.34 ns for 1.4.0's, which did not check
// positions against the end of the address space.  The check is not what
// costs: GCC's code with the check taken out took 1.56 ns too, and so did
// 1.4.0's own instructions laid out in one run.  The front end decides:
// these instructions with a taken branch among the first 13 took 1.34 to
// 1.38 ns at each of eight placements in a 64-byte line, and without it 1.40
// to 1.80, as did every form GCC could be led to from C++.  The jump to the
// next instruction, after the positions are read, is that branch.
#if defined(__x86_64__) && defined(__ELF__) && !defined(__ILP32__)
static_assert(kt38if::species::kSpeciesCount == 2, "the quick path sums two species");
static_assert(kt38if::boundary::kWellInsideRun == std::uint64_t{1} << 59,
              "the quick path's shift is the bound of all_well_inside");
extern "C" [[gnu::visibility("hidden"), gnu::used]] const double
    kt38if_molecular_weights_g_per_mol[kt38if::species::kSpeciesCount] = {MOLWT[0], MOLWT[1]};

extern "C" [[gnu::visibility("hidden"), gnu::used]] void kt38if_mean_molecular_weight_any(
    const double* rvars, const int64_t* nspec, double* rprops, const void* /*unused4*/,
    const int64_t* ixptr, const int64_t* ipptr, int64_t* iflag) {
  kt38if::routines::mean_molecular_weight_call(rvars, nspec, rprops, ixptr, ipptr, iflag);
}

// rdi RVARS, rsi NSPEC, rdx RPROPS, rcx unused, r8 IXPTR, r9 IPPTR, IFLAG
// at 8(%rsp); only rax, rcx, r10, r11, xmm0 and xmm1 are written before a
// call is passed on.
extern "C" [[gnu::naked]] void KT38IF_PUAVMOLW(const double* /*rvars*/, const int64_t* /*nspec*/,
                                               double* /*rprops*/, const void* /*unused4*/,
                                               const int64_t* /*ixptr*/, const int64_t* /*ipptr*/,
                                               int64_t* /*iflag*/) {
  // (The compiler puts the endbr64 that -fcf-protection asks for first.)
  asm("cmpq $2, (%rsi)\n\t"
      "jl kt38if_mean_molecular_weight_any\n\t"
      "movq (%r9), %r10\n\t"
      "movq (%r8), %r11\n\t"
      "jmp 1f\n"
      "1:\n\t"
      "leaq -1(%r10), %rax\n\t"
      "leaq -1(%r11), %rcx\n\t"
      "orq %rdi, %rax\n\t"
      "orq %rdx, %rax\n\t"
      "orq %rcx, %rax\n\t"
      "shrq $59, %rax\n\t"
      "jne kt38if_mean_molecular_weight_any\n\t"
      "movsd kt38if_molecular_weights_g_per_mol(%rip), %xmm0\n\t"
      "pxor %xmm1, %xmm1\n\t"
      "mulsd -8(%rdi,%r11,8), %xmm0\n\t"
      "addsd %xmm1, %xmm0\n\t"
      "movsd kt38if_molecular_weights_g_per_mol+8(%rip), %xmm1\n\t"
      "mulsd (%rdi,%r11,8), %xmm1\n\t"
      "addsd %xmm1, %xmm0\n\t"
      "movsd %xmm0, -8(%rdx,%r10,8)\n\t"
      "movq 8(%rsp), %rax\n\t"
      "movq $1, (%rax)\n\t"
      "ret");
}
#else
extern "C" void KT38IF_PUAVMOLW(const double* rvars, const int64_t* nspec, double* rprops,
                                const void* /*unused4*/, const int64_t* ixptr, const int64_t* ipptr,
                                int64_t* iflag) {
  kt38if::routines::mean_molecular_weight_call(rvars, nspec, rprops, ixptr, ipptr, iflag);
}
#endif
