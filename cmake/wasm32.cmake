# The WebAssembly module, kt38if.wasm, with Debian's clang and lld.  The
# routines use only <cstdint>, <limits> and <utility>, which libc++ for
# wasm32 provides (Debian libc++-14-dev-wasm32, with the C headers of
# wasi-libc); nothing of either library is linked, so the module imports
# nothing.  The 64x64 product of the power of ten compiles to a call of
# __multi3, which compiler-rt's wasm32 builtins provide
# (libclang-rt-14-dev-wasm32).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

find_program(KT38IF_WASM_CLANG NAMES clang-14 clang REQUIRED)
find_program(KT38IF_WASM_CLANGXX NAMES clang++-14 clang++ REQUIRED)
set(CMAKE_C_COMPILER ${KT38IF_WASM_CLANG})
set(CMAKE_CXX_COMPILER ${KT38IF_WASM_CLANGXX})
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# The compiler checks link no program: a module has no C library to link.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
