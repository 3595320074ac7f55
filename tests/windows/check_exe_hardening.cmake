cmake_minimum_required(VERSION 3.25)
# Checks kt38if-table.exe: it imports only from DLLs that Windows loads from
# System32 as KnownDLLs, so that no copy beside the program or in the current
# folder can stand in for them; it carries no DWARF; and it is marked
# compatible with hardware shadow stacks (CETCOMPAT), as the DLL is.
#   -DPROGRAM=... -DOBJDUMP=... -DREADOBJ=...
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
execute_process(COMMAND ${OBJDUMP} -h ${PROGRAM} OUTPUT_VARIABLE headers)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed")
endif()
set(problems "")
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
foreach(import IN LISTS imports)
  string(REPLACE "DLL Name: " "" name "${import}")
  string(TOUPPER "${name}" name)
  if(NOT name MATCHES "^(KERNEL32|MSVCRT|SHELL32)\\.DLL$")
    string(APPEND problems "imports ${name}, which is no KnownDLL\n")
  endif()
endforeach()
if(headers MATCHES "\\.debug_")
  string(APPEND problems "carries DWARF (.debug_* sections)\n")
endif()
execute_process(COMMAND ${READOBJ} --coff-debug-directory ${PROGRAM}
  OUTPUT_VARIABLE debug_directory)
if(NOT debug_directory MATCHES "IMAGE_DLL_CHARACTERISTICS_EX_CET_COMPAT")
  string(APPEND problems "not marked CETCOMPAT\n")
endif()
if(problems)
  message(FATAL_ERROR "${PROGRAM}:\n${problems}")
endif()
message(STATUS "${PROGRAM}: imports ${imports}; no DWARF; CETCOMPAT")
