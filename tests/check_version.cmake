cmake_minimum_required(VERSION 3.25)
# Runs PROGRAM --version (under EMULATOR when one is given) and fails unless it exits with 0 and
# prints exactly NAME and VERSION on one line.
execute_process(COMMAND ${EMULATOR} ${PROGRAM} --version RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(expected "${NAME} ${VERSION}\n")
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "exit status ${status}, stderr: ${err}")
endif()
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "printed '${out}', expected '${expected}'")
endif()
