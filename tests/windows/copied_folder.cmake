cmake_minimum_required(VERSION 3.25)
# kt38if-table.exe copied with kt38if.dll into a folder must still find and
# load the DLL beside it, and read its version resource from there: a
# folder whose name lies outside the ANSI code page, or one nested so deep
# that its paths pass 260 characters (MAX_PATH), where a fixed-size buffer
# would cut them short.
#   -DTABLE=... -DLIBRARY=... -DFOLDER=... -DEMULATOR=a|b|c -DKIND=unicode|long
if(KIND STREQUAL "long")
  set(folder "${FOLDER}/long")
  set(top "${folder}")
  foreach(level RANGE 1 6)
    string(APPEND folder "/level-${level}-of-a-folder-tree-nested-past-the-old-windows-path-limit")
  endforeach()
else()
  set(folder "${FOLDER}/用户")
  set(top "${folder}")
endif()
file(REMOVE_RECURSE "${top}")
file(MAKE_DIRECTORY "${folder}")
file(COPY "${TABLE}" "${LIBRARY}" DESTINATION "${folder}")
get_filename_component(table_name "${TABLE}" NAME)
get_filename_component(library_name "${LIBRARY}" NAME)
string(LENGTH "${folder}/${library_name}" path_length)
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} "${folder}/${table_name}" --csv --to 300
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT output MATCHES "\n300,28.84")
  message(FATAL_ERROR "${table_name} in ${folder} exited ${status}: ${errors}${output}")
endif()
execute_process(COMMAND ${emulator} "${folder}/${table_name}" --version
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT output MATCHES "${library_name}: version [0-9]")
  message(FATAL_ERROR "${table_name} --version in ${folder} exited ${status}: ${errors}${output}")
endif()
message(STATUS "loaded the DLL and read its version from ${folder} (${path_length} characters)")
