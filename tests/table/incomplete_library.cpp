// A library that exports only the first routine name, so that the table
// program's report of a missing entry point can be checked, and that says
// so on standard error the moment it is loaded: a file that is not a kt38if
// library must be refused before any code of its own runs.
#include <cstdio>

#if defined(_WIN32)
#define EXPORTED extern "C" __declspec(dllexport)
#else
#define EXPORTED extern "C" __attribute__((visibility("default")))
#endif

namespace {
const int kAnnounced = std::fputs("the incomplete library's initialiser ran\n", stderr);
}  // namespace

EXPORTED void KT38IF_PUMOLWTS() {}
EXPORTED int KT38IF_INCOMPLETE_ANNOUNCED() { return kAnnounced; }
