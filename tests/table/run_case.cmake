cmake_minimum_required(VERSION 3.25)
# Runs kt38if-table once and checks its exit status and both output streams.
#   PROGRAM  the table program        ARGS    its arguments, separated by |
#   STATUS   expected exit status     STDOUT  regex stdout must match
#   STDERR   regex stderr must match  EMULATOR  optional runner (e.g. Wine)
# Optional:
#   STDOUT_FILE   send stdout there instead (/dev/full: every write fails)
#   COPY_TO       a fresh folder to copy the program into; the copy runs
#   LIBRARY, LIBRARY_COPY  copy the library file to LIBRARY_COPY first
string(REPLACE "|" ";" arguments "${ARGS}")
string(REPLACE "|" ";" emulator "${EMULATOR}")
set(program "${PROGRAM}")
if(COPY_TO)
  file(REMOVE_RECURSE "${COPY_TO}")
  file(MAKE_DIRECTORY "${COPY_TO}")
  file(COPY "${PROGRAM}" DESTINATION "${COPY_TO}")
  get_filename_component(program_name "${PROGRAM}" NAME)
  set(program "${COPY_TO}/${program_name}")
endif()
if(LIBRARY_COPY)
  get_filename_component(copy_folder "${LIBRARY_COPY}" DIRECTORY)
  file(MAKE_DIRECTORY "${copy_folder}")
  file(COPY_FILE "${LIBRARY}" "${LIBRARY_COPY}")
endif()
if(STDOUT_FILE)
  execute_process(COMMAND ${emulator} ${program} ${arguments}
    RESULT_VARIABLE status OUTPUT_FILE "${STDOUT_FILE}" ERROR_VARIABLE err)
  set(out "")
else()
  execute_process(COMMAND ${emulator} ${program} ${arguments}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
endif()

set(problems "")
if(NOT status STREQUAL STATUS)
  string(APPEND problems "exit status ${status}, expected ${STATUS}\n")
endif()
if(NOT out MATCHES "${STDOUT}")
  string(APPEND problems "stdout does not match ${STDOUT}\n")
endif()
if(NOT err MATCHES "${STDERR}")
  string(APPEND problems "stderr does not match ${STDERR}\n")
endif()
if(problems)
  message(FATAL_ERROR "kt38if-table ${arguments}\n${problems}--- stdout:\n${out}--- stderr:\n${err}")
endif()
