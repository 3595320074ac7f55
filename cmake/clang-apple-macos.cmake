# Cross toolchain for macOS from Debian's clang and ld64.lld, with no SDK: the
# library and the array loop need no C or C++ runtime, and the three C++
# headers their sources use have stand-ins in src/macos/include.  Included
# by cmake/clang-arm64-apple-macos.cmake and cmake/clang-x86_64-apple-macos.cmake,
# which set KT38IF_MACOS_ARCH and KT38IF_MACOS_MINIMUM (the oldest macOS the
# library runs on, which the wheel's tag repeats).
#
# KT38IF_MACOS_SDK is the SDK version the files record.  dyld applies the
# rules of the SDK a library was built with, and keeps old behaviours only
# for old SDKs; 14.0 asks for today's rules, which the library satisfies (it
# links libSystem, binds nothing and is signed).
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR ${KT38IF_MACOS_ARCH})
set(KT38IF_MACOS_SDK 14.0)

set(macos_target ${KT38IF_MACOS_ARCH}-apple-macos${KT38IF_MACOS_MINIMUM})
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET ${macos_target})
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET ${macos_target})
# Freestanding: the compiler's own <stdint.h> and <stddef.h>, no library
# calls made up by the optimiser, and the stand-ins in place of the C++
# standard library's headers.
set(macos_headers ${CMAKE_CURRENT_LIST_DIR}/../src/macos/include)
set(CMAKE_C_FLAGS_INIT "-ffreestanding")
set(CMAKE_CXX_FLAGS_INIT "-ffreestanding -nostdinc++ -isystem ${macos_headers}")

# Nothing to link a test program against: the compiler checks build a
# static library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_OSX_SYSROOT "" CACHE PATH "No SDK: the build needs none")

set(CMAKE_FIND_ROOT_PATH /nonexistent)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
