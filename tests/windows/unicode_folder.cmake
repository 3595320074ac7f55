cmake_minimum_required(VERSION 3.25)
# kt38if-table.exe copied with kt38if.dll into a folder whose name lies
# outside the ANSI code page must still find and load the DLL beside it.
#   -DTABLE=... -DLIBRARY=... -DFOLDER=... -DEMULATOR=a|b|c
set(folder "${FOLDER}/用户")
file(REMOVE_RECURSE "${folder}")
file(MAKE_DIRECTORY "${folder}")
file(COPY "${TABLE}" "${LIBRARY}" DESTINATION "${folder}")
get_filename_component(table_name "${TABLE}" NAME)
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} "${folder}/${table_name}" --csv --to 300
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT output MATCHES "\n300,28.84")
  message(FATAL_ERROR "${table_name} in ${folder} exited ${status}: ${errors}${output}")
endif()
message(STATUS "loaded the DLL from ${folder}")
