# kt38if.wasm: the routines' objects linked by wasm-ld into a module with no
# entry point and no imports.  It exports every routine, the npm
# package's array loops (kt38if_wasm_array_loop), its memory and
# __heap_base, the first byte that no part of the module uses: a host lays
# its arguments out from there, growing the memory if it needs more.
#
# The routines' compile options are the library's (cmake/build_flags.cmake):
# no contraction, no fast math.  No -msimd128: the routines gain nothing from
# it and the module then runs on every engine.
# kt38if_wasm_module(TARGET OUTPUT_NAME EXPORTS_FILE SOURCE...)
function(kt38if_wasm_module target output_name exports_file)
  add_executable(${target} ${ARGN})
  kt38if_library_flags(${target})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${output_name}
    SUFFIX .wasm
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} --target=${CMAKE_CXX_COMPILER_TARGET} -print-libgcc-file-name
    OUTPUT_VARIABLE builtins OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(NOT EXISTS ${builtins})
    message(FATAL_ERROR "No wasm32 builtins at ${builtins} (Debian: libclang-rt-14-dev-wasm32)")
  endif()

  file(STRINGS ${exports_file} exports REGEX "^[A-Z]")
  list(TRANSFORM exports PREPEND "-Wl,--export=")
  # The objects' debug information stays out of the module.
  target_link_options(${target} PRIVATE
    -nostdlib -Wl,--no-entry ${exports} -Wl,--export=__heap_base
    -Wl,--strip-debug)
  target_link_libraries(${target} PRIVATE ${builtins})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${exports_file})
endfunction()

# The npm package's array loops (interfaces/javascript/array_loop.cpp),
# linked into TARGET's module beside the routines, and exported: one
# kt38if_array_<routine> for each routine of the table with a vector
# number, as array_loop.cpp defines them from routine_list.h.  The package
# calls every other routine once per value.
#   kt38if_wasm_array_loop(TARGET)
function(kt38if_wasm_array_loop target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/interfaces/javascript/array_loop.cpp)
  # routine_list.h, beside the version header: the vector loop's numbers.
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src
    ${PROJECT_BINARY_DIR}/include)
  file(READ ${KT38IF_ROUTINES_TABLE} table)
  string(JSON count LENGTH "${table}" routines)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON name GET "${table}" routines ${index} name)
    string(JSON number ERROR_VARIABLE none GET "${table}" routines ${index} vector)
    if(NOT none)
      string(REPLACE "KT38IF_" "" routine ${name})
      string(TOLOWER ${routine} routine)
      target_link_options(${target} PRIVATE -Wl,--export=kt38if_array_${routine})
    endif()
  endforeach()
endfunction()
