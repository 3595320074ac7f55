cmake_minimum_required(VERSION 3.25)
# Fails unless the library's dynamic symbol table defines exactly the five
# routine names, undecorated, and nothing else.
set(expected KT38IF_PUAVMOLW KT38IF_PUGENTHM KT38IF_PUGHCAPMCV KT38IF_PUGVISC KT38IF_PUMOLWTS)

execute_process(
  COMMAND ${NM} --dynamic --defined-only --format=posix ${LIBRARY}
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(exported)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+) ")
    list(APPEND exported ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT exported)

if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exported: ${exported}\nexpected: ${expected}")
endif()
message(STATUS "exports: ${exported}")
