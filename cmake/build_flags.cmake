# Every compile option of the project's own targets, in one place.
# Third-party code built in the tree (googletest) keeps its own, but for the
# sanitizers, which must see the whole program.

# C and C++, every target.
set(KT38IF_C_CXX_OPTIONS
  # No fused multiply-add contraction: a*b + c is rounded twice, as written,
  # on every processor, so results do not depend on the machine.
  -ffp-contract=off
  # IEEE semantics even where a parent project asks for fast math.
  -fno-fast-math
  -Wall -Wextra -Wpedantic)

# Fortran, the host tests.
set(KT38IF_FORTRAN_OPTIONS -ffp-contract=off -Wall -Wextra)

# C, C++ and Fortran: paths in the objects written relative to the source and
# build folders (the build folder's mapping comes last, so it wins inside the
# source tree), so that two builds of one commit in two folders give the same
# bytes.
set(KT38IF_PATH_OPTIONS
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
  -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)

# The library, in addition: nothing of the C++ runtime (no exceptions, no
# run-time type information), no stack-protector canary (its check calls the C
# library, which the library does not link, whatever flags a distribution's
# build adds), and on x86-64 Linux the indirect-branch-tracking and
# shadow-stack marks, which the linker gives the output only if every object
# carries them.
set(KT38IF_LIBRARY_OPTIONS -fno-exceptions -fno-rtti -fno-stack-protector)
if(NOT WIN32 AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  list(APPEND KT38IF_LIBRARY_OPTIONS -fcf-protection=full)
  set(KT38IF_SHADOW_STACK_MARKS ON)
else()
  set(KT38IF_SHADOW_STACK_MARKS OFF)
endif()
# On Windows the library's debug information is CodeView (clang compiles it,
# cmake/guest_library.cmake), which the linker gathers into a PDB for Visual
# Studio's debugger.  clang 14 records each compile's command line in it,
# and the DLL carries the PDB's GUID, a hash of its contents: so no argument
# may name the build folder or the source folder.  With Ninja, which runs
# every compile in the top build folder, the compiles reach the sources
# through the link kt38if-source there (cmake/compile_through_source_link.sh
# rewrites the arguments), so that the PDB and the DLL are the same wherever
# the tree and the build lie.  The compilation folder is written as "." (for
# the debug and the coverage information), so that CodeView names each
# source file by its path in the source tree (src/...), which the linker then
# places under a fixed folder; the build folder's own mapping is left out,
# as nothing the library compiles lies there but the version header, which
# it finds by a relative path (src/CMakeLists.txt).  On ARM64 every
# function, leaves included, keeps a frame record (x29, x30), so that each
# has unwind data in .pdata (clang writes none for a function without a
# prologue) and the frame chain that Windows' stack walkers follow is whole.
# None of this touches the arithmetic.
set(KT38IF_SOURCE_LINK OFF)
if(WIN32)
  list(APPEND KT38IF_LIBRARY_OPTIONS -gcodeview -ffile-compilation-dir=.)
  if(CMAKE_GENERATOR MATCHES "Ninja")
    set(KT38IF_SOURCE_LINK ON)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/kt38if-source SYMBOLIC)
    set(KT38IF_LIBRARY_PATH_OPTIONS -ffile-prefix-map=kt38if-source=.)
  else()
    set(KT38IF_LIBRARY_PATH_OPTIONS -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
  endif()
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "ARM64")
    list(APPEND KT38IF_LIBRARY_OPTIONS -fno-omit-frame-pointer -mno-omit-leaf-frame-pointer)
  endif()
else()
  set(KT38IF_LIBRARY_PATH_OPTIONS ${KT38IF_PATH_OPTIONS})
endif()

# The programs people run (the table program) on Linux, hardened as Debian
# builds programs: the stack protector, the C library's checked string and
# print functions (which need optimisation), and relocations resolved at
# load time and then read-only.
set(KT38IF_PROGRAM_OPTIONS -fstack-protector-strong
  $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
set(KT38IF_PROGRAM_LINK_OPTIONS -Wl,-z,relro,-z,now)

# The allocation test: calls to malloc must reach its counting versions, not
# a builtin.
set(KT38IF_NO_BUILTIN_OPTIONS -fno-builtin)

function(kt38if_build_flags target)
  target_compile_options(${target} PRIVATE
    "$<$<COMPILE_LANGUAGE:C,CXX>:${KT38IF_C_CXX_OPTIONS}>"
    "$<$<COMPILE_LANGUAGE:Fortran>:${KT38IF_FORTRAN_OPTIONS}>"
    "$<$<COMPILE_LANGUAGE:C,CXX,Fortran>:${KT38IF_PATH_OPTIONS}>")
endfunction()

function(kt38if_library_flags target)
  target_compile_options(${target} PRIVATE
    "$<$<COMPILE_LANGUAGE:C,CXX>:${KT38IF_C_CXX_OPTIONS};${KT38IF_LIBRARY_PATH_OPTIONS}>"
    ${KT38IF_LIBRARY_OPTIONS})
  if(KT38IF_SOURCE_LINK)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${PROJECT_SOURCE_DIR}/cmake/compile_through_source_link.sh;${PROJECT_SOURCE_DIR}")
  endif()
endfunction()

# KT38IF_SANITIZER instruments the whole build, googletest included, as a
# sanitizer runtime must see every part of the program.
set(KT38IF_SANITIZER "" CACHE STRING
  "Sanitizers for -fsanitize= (e.g. address,undefined or thread); empty for none")
if(KT38IF_SANITIZER)
  add_compile_options(-fsanitize=${KT38IF_SANITIZER} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${KT38IF_SANITIZER})
  if(NOT KT38IF_SANITIZER MATCHES "thread")
    add_compile_options(-fno-sanitize-recover=all)
  endif()
endif()
if(KT38IF_BUILD_FUZZER)
  # Coverage feedback from the library and the harness; only the harness
  # links libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
