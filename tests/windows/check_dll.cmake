cmake_minimum_required(VERSION 3.25)
# Checks kt38if.dll itself: the export table holds exactly the names of the
# export list, from ordinal 1 with no empty slot; it imports nothing, so it loads on any 64-bit Windows with no
# runtime installed; no C runtime's start-up code, TLS,
# static initialisers or DWARF came along; the security flags of a DLL loaded
# into another program's process are set; and the version resource says what
# the file is.
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${LIBRARY} failed")
endif()
string(REPLACE "\n" ";" lines "${dump}")

set(exports)
set(imports)
set(in_name_table FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(in_name_table TRUE)
  elseif(in_name_table AND line MATCHES "^\t\\[ *[0-9]+\\] (.+)$")
    list(APPEND exports "${CMAKE_MATCH_1}")
  elseif(in_name_table)
    set(in_name_table FALSE)
  endif()
  if(line MATCHES "DLL Name: (.+)$")
    list(APPEND imports "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(problems "")
list(SORT exports)
file(STRINGS ${EXPORTS} expected REGEX "^[A-Z]")
list(SORT expected)
if(NOT exports STREQUAL expected)
  string(APPEND problems "exports: ${exports}\n  expected: ${expected}\n")
endif()

# The export address table holds the named exports alone, from ordinal 1:
# as many slots as names, each with an address (objdump lists the slots that
# have one).
string(REGEX MATCH "\n\tExport Address Table \t\t([0-9a-fA-F]+)\n" slots "${dump}")
set(slot_count 0)
if(slots)
  math(EXPR slot_count "0x0${CMAKE_MATCH_1}")
endif()
string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] \\+base\\[ *[0-9]+\\] +[0-9a-f]+ Export RVA" addressed
  "${dump}")
list(LENGTH addressed addressed_count)
list(LENGTH exports export_count)
if(NOT dump MATCHES "\nExport Address Table -- Ordinal Base 1\n")
  string(APPEND problems "the export table does not start at ordinal 1\n")
endif()
if(NOT slot_count EQUAL export_count OR NOT addressed_count EQUAL export_count)
  string(APPEND problems "the export table has ${slot_count} slots, ${addressed_count} with an "
    "address, for ${export_count} names\n")
endif()

# The export address, name pointer and ordinal tables each start on 4
# bytes, as Microsoft's linker puts them (lld 16 put them right after the
# 11-byte DLL name).
foreach(table IN ITEMS "Export Address Table" "Name Pointer Table" "Ordinal Table")
  if(NOT dump MATCHES "\nTable Addresses\n(\t[^\n]*\n)*\t${table} \t+([0-9a-fA-F]+)\n")
    string(APPEND problems "no address of the ${table}\n")
    continue()
  endif()
  math(EXPR misaligned "0x0${CMAKE_MATCH_2} % 4")
  if(NOT misaligned EQUAL 0)
    string(APPEND problems "the ${table} starts at 0x${CMAKE_MATCH_2}, not on 4 bytes\n")
  endif()
endforeach()

if(imports)
  string(APPEND problems "imports ${imports}: a DLL that needs nothing imports nothing\n")
endif()

# The TLS directory (data directory entry 9) is empty: no TLS callbacks.
if(NOT dump MATCHES "\nEntry 9 0+ 0+ Thread Storage Directory")
  string(APPEND problems "has a TLS directory\n")
endif()

# Only the sections of code, constants, the debug directory (.buildid),
# unwind data, exports, imports, resources and base relocations: no .CRT
# (static initialisers and TLS callbacks), .tls, .ctors/.dtors, .data or
# .bss (mutable state), and no .debug_* (DWARF).
execute_process(COMMAND ${OBJDUMP} -h ${LIBRARY} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -h ${LIBRARY} failed")
endif()
string(REGEX MATCHALL "\n +[0-9]+ ([^ ]+)" section_lines "${headers}")
set(sections)
foreach(section_line IN LISTS section_lines)
  string(REGEX REPLACE "\n +[0-9]+ " "" section "${section_line}")
  list(APPEND sections "${section}")
  if(NOT section MATCHES "^\\.(text|rdata|buildid|pdata|xdata|edata|idata|rsrc|reloc)$")
    string(APPEND problems "has a section ${section}\n")
  endif()
endforeach()

foreach(flag HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT)
  if(NOT dump MATCHES "DllCharacteristics[^\n]*\n(\t+[A-Z_]+\n)*\t+${flag}\n")
    string(APPEND problems "DllCharacteristics lacks ${flag}\n")
  endif()
endforeach()

# Marked compatible with hardware shadow stacks: a debug-directory entry of
# type 20 (extended DLL characteristics) with CET_COMPAT, so that a host whose
# policy blocks binaries without the mark can still load the DLL.
execute_process(COMMAND ${READOBJ} --coff-debug-directory ${LIBRARY}
  OUTPUT_VARIABLE debug_directory RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READOBJ} --coff-debug-directory ${LIBRARY} failed")
endif()
if(NOT debug_directory MATCHES "Type: ExtendedDLLCharacteristics \\(0x14\\)"
    OR NOT debug_directory MATCHES "IMAGE_DLL_CHARACTERISTICS_EX_CET_COMPAT")
  string(APPEND problems "not marked CETCOMPAT:\n${debug_directory}\n")
endif()

# Resource strings are UTF-16LE: search the file's bytes for each one.
file(READ ${LIBRARY} library_hex HEX)
foreach(expected_string "ProductName" "kt38if" "ProductVersion" "${VERSION}" "kt38if.dll"
    "LegalCopyright" "The kt38if authors")
  string(HEX "${expected_string}" ascii_hex)
  string(REGEX REPLACE "(..)" "\\100" utf16_hex "${ascii_hex}")
  string(FIND "${library_hex}" "${utf16_hex}" found)
  if(found EQUAL -1)
    string(APPEND problems "version resource lacks \"${expected_string}\"\n")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "${LIBRARY}:\n${problems}")
endif()
message(STATUS "exports: ${exports}; imports: ${imports}; sections: ${sections}")
