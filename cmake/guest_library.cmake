# How a shared library that is a guest in a host's process is linked: the
# kt38if library itself, and the Python package's array loop.
#
# On Windows none of MinGW's start-up code, TLS callbacks or runtime pieces
# go in, and the DLL imports nothing.  LLVM's lld links it in its MinGW mode,
# from the objects alone, as GNU ld 2.40 cannot mark it compatible with
# hardware shadow stacks (CETCOMPAT, a debug-directory entry of type 20).  The
# linker refuses anything that would need runtime pseudo-relocations.  The
# DWARF that Visual Studio cannot read is left out, and the time stamps are
# zero so that two builds of one commit give the same bytes.
#
# On Linux the library links nothing but its own objects: no C library, no
# libgcc and none of the start-up files, whose code it does not need (it has
# no constructors, destructors or thread-local data) and whose objects lack
# the shadow-stack marks, which the linker gives the output only if every
# object carries them.  clang leaves the sanitizer runtimes to the program
# that loads the library, so sanitized builds link the usual way.
#
# On macOS ld64.lld links the objects and the text stub of libSystem
# (src/macos/libSystem.tbd), which gives the one dependency dyld requires and
# no binds.  The linker signs the file ad hoc (a CodeDirectory of SHA-256
# page hashes), the last thing written: nothing may change the file after
# the link.  The objects' debug information is left out (-S): the file
# would name them by their paths in the build folder, with their times.

# The link rule for guest DLLs, for the calling directory (CMake reads it
# per directory).
macro(kt38if_guest_link_rule)
  if(WIN32)
    # lld 16 or newer: older ones start the export table at ordinal 0 with
    # an empty slot, where a DLL's table starts at 1 and holds its exports
    # alone.
    find_program(KT38IF_LLD NAMES ld.lld-16 ld.lld REQUIRED)
    execute_process(COMMAND ${KT38IF_LLD} --version OUTPUT_VARIABLE lld_version)
    if(NOT lld_version MATCHES "LLD ([0-9]+)" OR CMAKE_MATCH_1 LESS 16)
      message(FATAL_ERROR "${KT38IF_LLD} is not lld 16 or newer (Debian: lld-16), which the "
        "DLLs' export tables need; name one with -DKT38IF_LLD=PATH, or search again with "
        "-UKT38IF_LLD")
    endif()
    set(CMAKE_CXX_STANDARD_LIBRARIES "")
    # lld's MinGW mode drives its COFF linker (lld-link) for either machine.
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL "ARM64")
      set(pe_emulation arm64pe)
    else()
      set(pe_emulation i386pep)
    endif()
    set(CMAKE_CXX_CREATE_SHARED_LIBRARY
      "${KT38IF_LLD} -m ${pe_emulation} --shared <LINK_FLAGS> -o <TARGET> --out-implib <TARGET_IMPLIB> --major-image-version <TARGET_VERSION_MAJOR> --minor-image-version <TARGET_VERSION_MINOR> <OBJECTS> <LINK_LIBRARIES>")
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      # MinGW-w64's gcc writes DWARF only, so on x64 the directory's C++ is
      # compiled by Debian's clang for the same target (its options are
      # gcc's), with the MinGW C++ headers gcc itself uses; the tests, hosts
      # and programs elsewhere keep gcc.
      find_program(KT38IF_CLANGXX NAMES clang++ clang++-14 REQUIRED)
      set(mingw_cxx_headers ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
      list(FILTER mingw_cxx_headers INCLUDE REGEX "/include/c\\+\\+")
      list(TRANSFORM mingw_cxx_headers PREPEND "-isystem ")
      list(JOIN mingw_cxx_headers " " mingw_cxx_headers)
      # gcc's flag for hidden inline functions on Windows is its own.
      set(CMAKE_CXX_COMPILE_OPTIONS_VISIBILITY_INLINES_HIDDEN -fvisibility-inlines-hidden)
      set(CMAKE_CXX_COMPILE_OBJECT
        "${KT38IF_CLANGXX} --target=x86_64-w64-windows-gnu -nostdinc++ ${mingw_cxx_headers} <DEFINES> <INCLUDES> <FLAGS> -o <OBJECT> -c <SOURCE>")
    endif()
  elseif(APPLE)
    find_program(KT38IF_LD64_LLD NAMES ld64.lld ld64.lld-14 REQUIRED)
    set(CMAKE_CXX_STANDARD_LIBRARIES "")
    set(CMAKE_SHARED_LIBRARY_CREATE_CXX_FLAGS "")
    set(CMAKE_CXX_CREATE_SHARED_LIBRARY
      "${KT38IF_LD64_LLD} -dylib -arch ${CMAKE_SYSTEM_PROCESSOR} -platform_version macos ${KT38IF_MACOS_MINIMUM} ${KT38IF_MACOS_SDK} -adhoc_codesign -S -dead_strip <LINK_FLAGS> -o <TARGET> <OBJECTS> ${PROJECT_SOURCE_DIR}/src/macos/libSystem.tbd <LINK_LIBRARIES>")
  endif()
endmacro()

# Compile and link options of a guest library; its Windows entry point is
# src/windows/dll_entry.cpp, added here.
function(kt38if_guest_library target)
  kt38if_library_flags(${target})
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/windows/dll_entry.cpp)
    target_link_options(${target} PRIVATE
      --entry=kt38if_dll_entry
      --disable-auto-import --disable-runtime-pseudo-reloc
      --strip-all --no-insert-timestamp
      --dynamicbase --nxcompat --high-entropy-va)
    # The linker writes the objects' CodeView to TARGET.pdb beside the DLL
    # (an empty --pdb= names it after the DLL), whose debug directory names
    # it by its file name alone.  The PDB's relative paths (sources,
    # objects, the PDB) are made absolute against C:\kt38if rather than the
    # build folder, so that a developer who puts the source tree there gets
    # the sources without being asked.  The PDB's GUID is a hash of its
    # contents, which name no build folder (cmake/build_flags.cmake): two
    # builds of one commit in two folders give the same DLL and PDB.
    target_link_options(${target} PRIVATE
      --pdb= --Xlink=/pdbaltpath:%_PDB% "--Xlink=/pdbsourcepath:C:\\kt38if")
    # Shadow stacks (CETCOMPAT) are an x86 mark.
    if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "ARM64")
      target_link_options(${target} PRIVATE --Xlink=/cetcompat)
    endif()
  elseif(APPLE)
    # Hosts find the library by their own run paths (@rpath), as a Mac
    # application bundles its libraries.  CMake is told the same install
    # name for the build and the install, so that it never rewrites it (and
    # breaks the signature) in an installed copy.
    target_link_options(${target} PRIVATE -install_name @rpath/$<TARGET_FILE_NAME:${target}>)
    set_target_properties(${target} PROPERTIES
      INSTALL_NAME_DIR @rpath BUILD_WITH_INSTALL_NAME_DIR ON MACOSX_RPATH ON)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
      ${PROJECT_SOURCE_DIR}/src/macos/libSystem.tbd)
  else()
    target_link_options(${target} PRIVATE -Wl,--as-needed -Wl,-z,relro,-z,now)
    if(NOT KT38IF_SANITIZER AND NOT KT38IF_BUILD_FUZZER)
      target_link_options(${target} PRIVATE -Wl,--no-undefined -nostdlib -nostartfiles)
    endif()
  endif()
endfunction()

# kt38if_guest_build_includes(TARGET FOLDER...): FOLDERs of the build tree
# as TARGET's private include folders.  A DLL's PDB records each compile's
# command line and must name no build folder (cmake/build_flags.cmake), so
# on Windows they are given by paths relative to the folder the compiler
# runs in (Ninja runs it at the top of the build tree, the Makefile
# generators in the target's own).
function(kt38if_guest_build_includes target)
  if(NOT WIN32)
    target_include_directories(${target} PRIVATE ${ARGN})
    return()
  endif()
  if(CMAKE_GENERATOR MATCHES "Ninja")
    set(compile_dir ${CMAKE_BINARY_DIR})
  else()
    get_target_property(compile_dir ${target} BINARY_DIR)
  endif()
  foreach(folder IN LISTS ARGN)
    file(RELATIVE_PATH relative ${compile_dir} ${folder})
    target_compile_options(${target} PRIVATE -I${relative})
  endforeach()
endfunction()

# kt38if_windows_export_table(TARGET NAME...): the DLL's export table
# written as a header of the build's include folder
# (src/windows/export_table.h.in), its address, name and ordinal tables
# each on 4 bytes, which lld 16 does not give them, and compiled by
# src/windows/export_table.cpp.  TARGET finds that folder by a path the PDB
# may hold (src/CMakeLists.txt).
function(kt38if_windows_export_table target)
  set(sorted_exports ${ARGN})
  list(SORT sorted_exports)
  list(LENGTH sorted_exports count)
  set(addresses "")
  set(name_pointers "")
  set(ordinals "")
  set(names "")
  set(ordinal 0)
  foreach(name IN LISTS sorted_exports)
    string(APPEND addresses "    \"  .rva ${name}\\n\"\n")
    string(APPEND name_pointers "    \"  .rva ${target}_export_name_${ordinal}\\n\"\n")
    string(APPEND ordinals "    \"  .short ${ordinal}\\n\"\n")
    string(APPEND names
      "    \"${target}_export_name_${ordinal}: .asciz \\\"${name}\\\"\\n\"\n")
    math(EXPR ordinal "${ordinal} + 1")
  endforeach()
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  set(dll_name ${output_name}${CMAKE_SHARED_LIBRARY_SUFFIX})
  configure_file(${PROJECT_SOURCE_DIR}/src/windows/export_table.h.in
    ${PROJECT_BINARY_DIR}/include/${target}_export_table.h @ONLY)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/windows/export_table.cpp)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/src/windows/export_table.cpp
    TARGET_DIRECTORY ${target}
    PROPERTIES COMPILE_DEFINITIONS "KT38IF_EXPORT_TABLE_HEADER=\"${target}_export_table.h\"")
endfunction()
