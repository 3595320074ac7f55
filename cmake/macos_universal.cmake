# Read by cpack, after it installs the arm64 build into its staging folder
# and before it packs: each dylib there (the library and the array loop)
# becomes a universal file of that arm64 file and the x86_64 build's file of
# the same name.  Both slices keep their bytes, and so their signatures,
# as the linker wrote them; only the universal file's own header is new.
#   CPACK_KT38IF_LIPO          llvm-lipo
#   CPACK_KT38IF_X86_64_FILES  the x86_64 build's dylibs
if(NOT CPACK_KT38IF_X86_64_FILES)
  return()
endif()
foreach(other IN LISTS CPACK_KT38IF_X86_64_FILES)
  if(NOT EXISTS ${other})
    message(FATAL_ERROR "macos_universal.cmake: ${other} is missing; the macOS archive "
      "needs the macos-x86_64 build beside this one (cmake --build --preset macos-x86_64)")
  endif()
  cmake_path(GET other FILENAME name)
  file(GLOB_RECURSE staged ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/${name})
  list(LENGTH staged count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "macos_universal.cmake: ${count} files ${name} in the staging folder")
  endif()
  execute_process(
    COMMAND ${CPACK_KT38IF_LIPO} -create ${staged} ${other} -output ${staged}.universal
    COMMAND_ERROR_IS_FATAL ANY)
  file(RENAME ${staged}.universal ${staged})
  # The mode the install gives a library, whatever the packer's umask.
  file(CHMOD ${staged} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
