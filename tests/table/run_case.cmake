cmake_minimum_required(VERSION 3.25)
# Runs kt38if-table once and checks its exit status and both output streams.
#   PROGRAM  the table program        ARGS    its arguments, separated by |
#   STATUS   expected exit status     STDOUT  regex stdout must match
#   STDERR   regex stderr must match  EMULATOR  optional runner (e.g. Wine)
string(REPLACE "|" ";" arguments "${ARGS}")
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(
  COMMAND ${emulator} ${PROGRAM} ${arguments}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)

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
