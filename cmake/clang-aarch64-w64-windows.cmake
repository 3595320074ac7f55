# Cross toolchain for Windows on ARM64 from Debian's clang and lld: the
# library and the array loop need no C runtime and import nothing, so no
# ARM64 MinGW runtime is needed, only the compiler and the linker for the
# target.  The C++ headers the sources use (<cstdint>, <cmath>'s inline
# parts) are MinGW-w64's x86-64 ones, which hold nothing processor-specific
# for them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM64)

set(windows_arm64_target aarch64-w64-windows-gnu)
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET ${windows_arm64_target})
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET ${windows_arm64_target})
find_program(KT38IF_LLVM_WINDRES NAMES llvm-windres llvm-windres-14 REQUIRED)
set(CMAKE_RC_COMPILER ${KT38IF_LLVM_WINDRES})
set(mingw_headers /usr/share/mingw-w64/include)
# The version resource takes winver.h from MinGW-w64's headers.
set(CMAKE_RC_FLAGS_INIT "--target=aarch64-w64-mingw32 -I ${mingw_headers}")
set(mingw_cxx_headers /usr/lib/gcc/x86_64-w64-mingw32/12-posix/include/c++)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES
  ${mingw_cxx_headers} ${mingw_cxx_headers}/x86_64-w64-mingw32 ${mingw_headers})
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES ${mingw_headers})

# No ARM64 C runtime to link a test program against: the compiler checks
# build a static library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH /nonexistent)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
