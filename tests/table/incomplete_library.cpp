// A library that exports only the first routine name, so that the table
// program's report of a missing entry point can be checked.
#if defined(_WIN32)
#define EXPORTED extern "C" __declspec(dllexport)
#else
#define EXPORTED extern "C" __attribute__((visibility("default")))
#endif

EXPORTED void KT38IF_PUMOLWTS() {}
