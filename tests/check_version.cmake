cmake_minimum_required(VERSION 3.25)
# Runs PROGRAM --version and PROGRAM -V (under EMULATOR when one is given) and fails unless each
# exits with 0 and prints exactly NAME and VERSION on one line. Run natively, without any display:
# a program with a window answers before it asks for one.
if(NOT EMULATOR)
  unset(ENV{DISPLAY})
  unset(ENV{WAYLAND_DISPLAY})
  unset(ENV{QT_QPA_PLATFORM})
endif()
set(expected "${NAME} ${VERSION}\n")
foreach(option IN ITEMS --version -V)
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${option} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "${option}: exit status ${status}, stderr: ${err}")
  endif()
  if(NOT out STREQUAL expected)
    message(FATAL_ERROR "${option}: printed '${out}', expected '${expected}'")
  endif()
endforeach()
