# macOS on Intel Macs, from macOS 10.15: the library needs nothing newer, and
# 10.15 is the first macOS that runs 64-bit programs only.
set(KT38IF_MACOS_ARCH x86_64)
set(KT38IF_MACOS_MINIMUM 10.15)
include(${CMAKE_CURRENT_LIST_DIR}/clang-apple-macos.cmake)
