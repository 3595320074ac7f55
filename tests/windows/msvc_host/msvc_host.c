/*
 * A host built the way Visual Studio builds one: Microsoft's ABI and object
 * format, linked against kt38if.lib, calling every routine by import.
 * It uses no C runtime at all (its own entry point, no default libraries),
 * so the only code it runs besides its own is kt38if.dll and Windows.
 * Exit status: the number of failed checks.
 */
#include "kt38if.h"

/* KERNEL32, declared here: no Windows SDK headers are at hand. */
__declspec(dllimport) void __stdcall ExitProcess(unsigned int exit_code);
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* buffer, unsigned long length,
                                              unsigned long* written, void* overlapped);

/* Programs that use floating point and no C runtime must define this. */
int _fltused = 0;

static unsigned int failures;

static void say(const char* text) {
  unsigned long length = 0;
  unsigned long written = 0;
  while (text[length] != '\0') {
    ++length;
  }
  WriteFile(GetStdHandle((unsigned long)-11), text, length, &written, 0);
}

static void check(int passed, const char* what) {
  if (!passed) {
    ++failures;
    say("msvc_host: wrong ");
    say(what);
    say("\n");
  }
}

void host_main(void) {
  /* Air at 300 K; RVARS = (T, unused, x1, x2). */
  const double rvars[4] = {300.0, 0.0, 0.79, 0.21};
  const int64_t nspec = 2;
  const int64_t ivptr[3] = {1, 2, 3};
  const int64_t ixptr = 3;
  const int64_t ipptr = 1;
  int64_t iflag = 0;
  double rprops[2] = {0.0, 0.0};

  KT38IF_PUMOLWTS(0, 0, rprops, &nspec, 0, &ipptr, 0);
  check(rprops[0] == 28.0 && rprops[1] == 32.0, "molecular weights");

  KT38IF_PUAVMOLW(rvars, &nspec, rprops, 0, &ixptr, &ipptr, &iflag);
  check(rprops[0] == 28.84 && iflag == 1, "mean molecular weight");

  KT38IF_PUGENTHM(rvars, &nspec, rprops, 0, ivptr, &ipptr, 0);
  check(rprops[0] == 0.7846070016810007, "enthalpy");

  KT38IF_PUGHCAPMCV(rvars, &nspec, rprops, 0, ivptr, &ipptr, 0);
  check(rprops[0] == 0.029221862260000002, "heat capacity");

  /* The same bits as on every other platform. */
  KT38IF_PUGVISC(rvars, &nspec, rprops, 0, ivptr, &ipptr, 0);
  check(rprops[0] == 2.6232594634871354e-05, "viscosity");

  if (failures == 0) {
    say("msvc_host: every routine agrees\n");
  }
  ExitProcess(failures);
}
