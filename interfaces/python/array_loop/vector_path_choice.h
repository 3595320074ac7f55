// Which vector paths a processor and its system run, from what CPUID and
// XGETBV report: a pure function of those bits, so that the tests can give
// it every combination a machine might (tests/vector/path_choice_test.cpp).
#ifndef KT38IF_ARRAY_LOOP_VECTOR_PATH_CHOICE_H
#define KT38IF_ARRAY_LOOP_VECTOR_PATH_CHOICE_H

namespace kt38if::vector {

// What CPUID leaves 1 and 7 say, and XCR0, the register state the system
// saves on a thread switch (read only where leaf 1 says the system enabled
// XGETBV; 0 otherwise).
struct ProcessorState {
  unsigned int leaf1_ecx;
  unsigned int leaf7_ebx;
  unsigned long long xcr0;
};

inline constexpr unsigned int kOsxsaveBit = 1U << 27U;  // leaf 1 ECX
inline constexpr unsigned int kAvx2Bit = 1U << 5U;      // leaf 7 EBX
inline constexpr unsigned int kAvx512fBit = 1U << 16U;  // leaf 7 EBX
// SSE and AVX state (XCR0 bits 1 and 2); with AVX-512 also the mask
// registers and both halves of the upper ZMM state (bits 5 to 7).
inline constexpr unsigned long long kAvxState = 0x6;
inline constexpr unsigned long long kAvx512State = 0xe6;

constexpr bool saves(const ProcessorState& state, unsigned long long registers) {
  return (state.leaf1_ecx & kOsxsaveBit) != 0 && (state.xcr0 & registers) == registers;
}

constexpr bool runs_avx2(const ProcessorState& state) {
  return saves(state, kAvxState) && (state.leaf7_ebx & kAvx2Bit) != 0;
}

constexpr bool runs_avx512(const ProcessorState& state) {
  return saves(state, kAvx512State) && (state.leaf7_ebx & kAvx512fBit) != 0;
}

}  // namespace kt38if::vector

#endif
