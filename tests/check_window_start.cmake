cmake_minimum_required(VERSION 3.25)
# Starts the window program PROGRAM (under EMULATOR when one is given) as a user would from a
# shell: -h and --help print the usage on stdout and exit with 0. Run natively, without any
# display: then -h still works, and a start that needs a window exits with 2 and one line of its
# own, also when the display named does not answer.
function(run)
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect what actual expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}: got '${actual}', expected '${expected}'")
  endif()
endfunction()

if(NOT EMULATOR)
  unset(ENV{DISPLAY})
  unset(ENV{WAYLAND_DISPLAY})
  unset(ENV{QT_QPA_PLATFORM})
endif()
foreach(option IN ITEMS -h --help)
  run(${option})
  expect("${option}: exit status" "${status}" 0)
  string(FIND "${out}" "Usage: quellgard-font-convertor [-h | --help] [-V | --version]\n" at)
  expect("${option}: where the usage starts in '${out}'" "${at}" 0)
endforeach()
if(EMULATOR)
  return()
endif()

set(needs "quellgard-font-convertor: the window needs a display")
run()
expect("without a display: exit status" "${status}" 2)
expect("without a display: stderr" "${err}" "${needs}, and neither DISPLAY nor WAYLAND_DISPLAY is set\n")

# A name that resolves to no host: Qt cannot connect and gives up at once.
set(ENV{DISPLAY} "quellgard-no-such-host.invalid:0")
run()
expect("with a display that does not answer: exit status" "${status}" 2)
string(REGEX MATCH "[^\n]*\n$" last "${err}")
expect("with a display that does not answer: the last line of stderr" "${last}" "${needs}, and Qt could open none\n")
