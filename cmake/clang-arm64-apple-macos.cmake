# macOS on Apple silicon, from macOS 11, the first that runs on it.
set(KT38IF_MACOS_ARCH arm64)
set(KT38IF_MACOS_MINIMUM 11.0)
include(${CMAKE_CURRENT_LIST_DIR}/clang-apple-macos.cmake)
