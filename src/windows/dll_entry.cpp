// The DLL's entry point.  The library is linked without any C runtime's
// start-up code: the routines keep no state and need no set-up, so there is
// nothing to do when the host loads or unloads the DLL or starts a thread.
//
// The signature is DllMain's, BOOL WINAPI (HINSTANCE, DWORD, LPVOID), written
// in plain types: x64 Windows has a single calling convention, BOOL is int
// and DWORD a 32-bit unsigned long.
extern "C" int kt38if_dll_entry(void* /*instance*/, unsigned long /*reason*/, void* /*reserved*/) {
  return 1;
}
