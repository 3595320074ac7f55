// The library's version inside the file, as an ELF note (owner "kt38if",
// type 1, the version string), so that a copy under any name still says
// what it is, as the DLL's version resource does.  The linker gathers it
// into a PT_NOTE segment that readers find in the loaded image.
#include "kt38if_version.h"

// %note, not @note: '@' starts a comment in the ARM assembler.
__asm__(
    ".pushsection .note.kt38if.version,\"a\",%note\n"
    ".balign 4\n"
    ".long 2f - 1f\n"
    ".long 4f - 3f\n"
    ".long 1\n"
    "1: .asciz \"kt38if\"\n"
    "2: .balign 4\n"
    "3: .asciz \"" KT38IF_VERSION
    "\"\n"
    "4: .balign 4\n"
    ".popsection\n");
