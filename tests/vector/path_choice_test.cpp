// The vector paths a processor runs, given what CPUID and XGETBV report:
// an instruction set counts only where the system also saves its registers
// (XCR0), every one of them, and XGETBV's answer only where CPUID says the
// system enabled it.  Independent literals, from Intel's manual.
#include <gtest/gtest.h>

#include "vector_path_choice.h"

namespace kt38if::test {
namespace {

using vector::ProcessorState;

constexpr unsigned int kOsxsave = 0x08000000;  // leaf 1 ECX bit 27
constexpr unsigned int kAvx2 = 0x20;           // leaf 7 EBX bit 5
constexpr unsigned int kAvx512f = 0x10000;     // leaf 7 EBX bit 16

struct Case {
  const char* what;
  ProcessorState state;
  bool avx2;
  bool avx512;
};

constexpr Case kCases[] = {
    {"AVX-512 machine, every state saved", {kOsxsave, kAvx2 | kAvx512f, 0xe7}, true, true},
    {"x87, SSE, AVX, opmask, ZMM halves and more (0x2ff)",
     {kOsxsave, kAvx2 | kAvx512f, 0x2ff},
     true,
     true},
    {"AVX-512 but the system saves SSE and AVX only",
     {kOsxsave, kAvx2 | kAvx512f, 0x07},
     true,
     false},
    {"no opmask state (bit 5)", {kOsxsave, kAvx2 | kAvx512f, 0xc7}, true, false},
    {"no upper halves of ZMM0-15 (bit 6)", {kOsxsave, kAvx2 | kAvx512f, 0xa7}, true, false},
    {"no ZMM16-31 (bit 7)", {kOsxsave, kAvx2 | kAvx512f, 0x67}, true, false},
    {"ZMM state without the AVX state (bit 2)", {kOsxsave, kAvx2 | kAvx512f, 0xe3}, false, false},
    {"no SSE state (bit 1)", {kOsxsave, kAvx2 | kAvx512f, 0xe5}, false, false},
    {"AVX2 machine", {kOsxsave, kAvx2, 0x07}, true, false},
    {"AVX2 machine whose system saves every state", {kOsxsave, kAvx2, 0xe7}, true, false},
    {"AVX-512F without AVX2", {kOsxsave, kAvx512f, 0xe7}, false, true},
    {"XGETBV not enabled: XCR0 is no answer", {0, kAvx2 | kAvx512f, 0xe7}, false, false},
    {"other leaf 1 bits without OSXSAVE", {~kOsxsave, kAvx2 | kAvx512f, 0xe7}, false, false},
    {"other leaf 7 bits only", {kOsxsave, ~(kAvx2 | kAvx512f), 0xe7}, false, false},
    {"SSE only", {kOsxsave, 0, 0x03}, false, false},
};

TEST(VectorPathChoice, RunsAnInstructionSetOnlyWhereTheSystemSavesItsRegisters) {
  for (const Case& c : kCases) {
    EXPECT_EQ(vector::runs_avx2(c.state), c.avx2) << c.what;
    EXPECT_EQ(vector::runs_avx512(c.state), c.avx512) << c.what;
  }
}

}  // namespace
}  // namespace kt38if::test
