# Writes NAME.sha256 for each file: "HEX  NAME\n", two spaces and the bare
# name, the form both `sha256sum -c` and `shasum -a 256 -c` read.  The one
# writer of every release checksum file: cpack runs it after packing
# (CPACK_POST_BUILD_SCRIPTS hands it CPACK_PACKAGE_FILES, still in cpack's
# own folder, and CPACK_PACKAGE_DIRECTORY, where they are then copied), and
# make_wheel.py and tests/debian/check_packages.sh as a script for the
# wheel and the Debian packages, beside each file.
#   cmake -DFILES=PATH[;PATH...] -P sha256_file.cmake
cmake_minimum_required(VERSION 3.25)
if(DEFINED CPACK_PACKAGE_FILES)
  set(FILES ${CPACK_PACKAGE_FILES})
  set(out_dir ${CPACK_PACKAGE_DIRECTORY})
endif()
if(NOT FILES)
  message(FATAL_ERROR "sha256_file.cmake: no FILES to write a checksum for")
endif()
foreach(path IN LISTS FILES)
  file(SHA256 ${path} digest)
  cmake_path(GET path FILENAME name)
  if(DEFINED out_dir)
    set(checksum_file ${out_dir}/${name}.sha256)
  else()
    set(checksum_file ${path}.sha256)
  endif()
  file(WRITE ${checksum_file} "${digest}  ${name}\n")
endforeach()
