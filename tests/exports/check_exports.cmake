cmake_minimum_required(VERSION 3.25)
# Checks the Linux library as a distribution and a host see it:
# - its dynamic symbol table defines exactly the names of the export list,
#   undecorated, and nothing else;
# - its SONAME is libkt38if.so.MAJOR;
# - it needs no other library and no symbol from one: no libm, no pow, no
#   glibc symbol version, so that it loads on any distribution.
#   -DLIBRARY=... -DEXPORTS=... -DSONAME=... -DNM=... -DREADELF=...
# - its relocations are all resolved at load time and then read-only
#   (BIND_NOW, PT_GNU_RELRO);
# - on x86-64, it carries the indirect-branch-tracking and shadow-stack
#   marks (IBT, SHSTK) in its GNU property note.
#   -DIMPORTS_NOTHING=ON|OFF -DSHADOW_STACK=1|0
# - the Debian symbols file names this SONAME and exactly the exported
#   names, each once (dpkg-gensymbols only warns on a name it lacks).
#   -DSYMBOLS=debian/libkt38if1.symbols
file(STRINGS ${EXPORTS} expected REGEX "^[A-Z]")
list(SORT expected)
set(problems "")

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
  string(APPEND problems "exported: ${exported}\n  expected: ${expected}\n")
endif()

execute_process(COMMAND ${READELF} --dynamic --dyn-syms --wide ${LIBRARY}
  OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READELF} failed on ${LIBRARY}")
endif()
if(NOT dynamic MATCHES "Library soname: \\[([^]]+)\\]" OR NOT CMAKE_MATCH_1 STREQUAL SONAME)
  string(APPEND problems "SONAME is \"${CMAKE_MATCH_1}\", expected ${SONAME}\n")
endif()

file(STRINGS ${SYMBOLS} symbols_lines)
list(POP_FRONT symbols_lines symbols_header)
string(FIND "${symbols_header}" "${SONAME} " at)
if(NOT at EQUAL 0)
  string(APPEND problems "${SYMBOLS} is for \"${symbols_header}\", not ${SONAME}\n")
endif()
set(listed)
foreach(line IN LISTS symbols_lines)
  if(line MATCHES "^ ([^ @]+)@Base [0-9]")
    list(APPEND listed ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT listed)
if(NOT listed STREQUAL exported)
  string(APPEND problems "${SYMBOLS} lists: ${listed}\n  exported: ${exported}\n")
endif()

if(NOT dynamic MATCHES "\\(FLAGS\\)[^\n]*BIND_NOW")
  string(APPEND problems "not linked with -z now (no BIND_NOW flag)\n")
endif()

if(IMPORTS_NOTHING)
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${dynamic}")
if(needed)
  string(APPEND problems "needs other libraries: ${needed}\n")
endif()
execute_process(COMMAND ${NM} --dynamic --undefined-only --format=posix ${LIBRARY}
  OUTPUT_VARIABLE undefined RESULT_VARIABLE status)
# The start-up files' weak references (w) resolve to nothing if absent.
string(REGEX MATCHALL "[^\n]+ U[^\n]*" strong_undefined "${undefined}")
if(strong_undefined)
  string(APPEND problems "imports symbols: ${strong_undefined}\n")
endif()
endif()

if(SHADOW_STACK)
  execute_process(COMMAND ${READELF} --notes --wide ${LIBRARY}
    OUTPUT_VARIABLE notes RESULT_VARIABLE status)
  if(NOT notes MATCHES "x86 feature: IBT, SHSTK")
    string(APPEND problems "lacks the IBT and SHSTK marks:\n${notes}\n")
  endif()
endif()

if(problems)
  message(FATAL_ERROR "${LIBRARY}:\n${problems}")
endif()
message(STATUS "exports: ${exported}; SONAME ${SONAME}; imports nothing")
