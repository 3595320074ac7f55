cmake_minimum_required(VERSION 3.25)
# Checks that the table program is hardened as Debian builds programs:
# linked with -z relro -z now (BIND_NOW, PT_GNU_RELRO), built with the stack
# protector (it calls __stack_chk_fail) and with _FORTIFY_SOURCE (it calls the
# checking variants of the C library's string and print functions, *_chk).
#   -DPROGRAM=... -DREADELF=...
execute_process(COMMAND ${READELF} --dynamic --dyn-syms --program-headers --wide ${PROGRAM}
  OUTPUT_VARIABLE elf RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READELF} failed on ${PROGRAM}")
endif()
set(problems "")
if(NOT elf MATCHES "\\(FLAGS\\)[^\n]*BIND_NOW" AND NOT elf MATCHES "\\(FLAGS_1\\)[^\n]*NOW")
  string(APPEND problems "not linked with -z now\n")
endif()
if(NOT elf MATCHES "GNU_RELRO")
  string(APPEND problems "not linked with -z relro\n")
endif()
if(NOT elf MATCHES "__stack_chk_fail")
  string(APPEND problems "not built with the stack protector\n")
endif()
if(NOT elf MATCHES "__[a-z]+_chk")
  string(APPEND problems "not built with _FORTIFY_SOURCE\n")
endif()
if(problems)
  message(FATAL_ERROR "${PROGRAM}:\n${problems}")
endif()
message(STATUS "${PROGRAM}: BIND_NOW, RELRO, stack protector, _FORTIFY_SOURCE")
