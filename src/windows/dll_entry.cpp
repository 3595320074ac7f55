// The DLL's entry point.  The library is linked without any C runtime's
// start-up code: the routines keep no state and need no set-up, so there is
// nothing to do when the host loads or unloads the DLL or starts a thread.
#include <windows.h>

extern "C" BOOL WINAPI kt38if_dll_entry(HINSTANCE /*instance*/, DWORD /*reason*/,
                                        LPVOID /*reserved*/) {
  return TRUE;
}
