# Compile options of the project's own targets; third-party code built in the
# tree (googletest) keeps its own.
#
# Results must not depend on the compiler or the machine: no fused
# multiply-add contraction, no fast-math, no host-specific instructions.
# Paths in the objects are written relative to the source and build folders
# (the build folder's mapping comes last, so it wins inside the source
# tree), so that two builds of one commit in two folders give the same bytes.
function(kt38if_build_flags target)
  set(gnu_style "$<OR:$<COMPILE_LANG_AND_ID:C,GNU,Clang>,$<COMPILE_LANG_AND_ID:CXX,GNU,Clang>>")
  set(gnu_fortran "$<COMPILE_LANG_AND_ID:Fortran,GNU>")
  target_compile_options(${target} PRIVATE
    "$<$<OR:${gnu_style},${gnu_fortran}>:-ffp-contract=off;-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.;-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>"
    "$<${gnu_style}:-fno-fast-math;-Wall;-Wextra;-Wpedantic>"
    "$<${gnu_fortran}:-Wall;-Wextra>")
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
