cmake_minimum_required(VERSION 3.25)
# Builds the format's sources (FORMAT_FOLDER) and TEST_SOURCE with the bare C++ compiler
# (COMPILER, GCC or Clang, plus LINK_FLAGS) and no include path but the format's folder, then
# runs the program (under EMULATOR when one is given) in WORK_FOLDER as EXECUTABLE. Fails when
# a file of the format, or the test, includes anything but the format's own headers and the
# C++ standard library's: every #include that the preprocessor takes in them is looked at (-dI),
# also of a header that something else has included before.

file(REAL_PATH "${FORMAT_FOLDER}" format_folder)
file(MAKE_DIRECTORY "${WORK_FOLDER}")
set(compile ${COMPILER} -std=c++20 -pedantic-errors -Wall -Wextra)

# Where the standard library's headers are: where <version> is found (-H lists it).
file(WRITE "${WORK_FOLDER}/standard_library.cpp" "#include <version>\n")
execute_process(COMMAND ${compile} -H -fsyntax-only "${WORK_FOLDER}/standard_library.cpp"
  RESULT_VARIABLE status ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output MATCHES "^\\. ([^\n]+)")
  message(FATAL_ERROR "the compiler did not find <version>: ${output}")
endif()
file(REAL_PATH "${CMAKE_MATCH_1}" version_header)
get_filename_component(standard_library "${version_header}" DIRECTORY)

# Every header of the format, also one that no source includes.
file(GLOB headers "${format_folder}/*.h")
file(GLOB sources "${format_folder}/*.cpp")
set(every_header "${WORK_FOLDER}/every_header.cpp")
file(WRITE "${every_header}" "")
foreach(header IN LISTS headers)
  get_filename_component(name "${header}" NAME)
  file(APPEND "${every_header}" "#include \"${name}\"\n")
endforeach()

# Whether an #include written in a file of the format names one of its headers, or a header of
# the standard library, and nothing else.
function(check_include file directive)
  if(directive MATCHES "^\"([^\"/\\]+)\"$")
    if(EXISTS "${format_folder}/${CMAKE_MATCH_1}")
      return()
    endif()
  elseif(directive MATCHES "^<([^>]+)>$")
    if(EXISTS "${standard_library}/${CMAKE_MATCH_1}")
      return()
    endif()
  endif()
  set_property(GLOBAL APPEND PROPERTY strays "${file}: #include ${directive}")
endfunction()

file(REAL_PATH "${TEST_SOURCE}" test_source)
foreach(unit IN LISTS sources test_source every_header)
  set(preprocessed "${WORK_FOLDER}/preprocessed.ii")
  execute_process(COMMAND ${compile} -E -dI -I "${format_folder}" "${unit}" OUTPUT_FILE "${preprocessed}"
    RESULT_VARIABLE status ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the format does not build on its own:\n${output}")
  endif()
  # Line markers (# LINE "FILE" ...) say which file the lines after them come from.
  file(STRINGS "${preprocessed}" lines REGEX "^#")
  set(current "")
  set(checked FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^# [0-9]+ \"([^\"]*)\"")
      set(current "${CMAKE_MATCH_1}")
      set(checked FALSE)
      if(current STREQUAL unit)
        set(checked TRUE)
      elseif(current MATCHES "^/" OR current MATCHES "^[A-Za-z]:")
        string(FIND "${current}" "${format_folder}/" position)
        if(position EQUAL 0)
          file(REAL_PATH "${current}" real)
          get_filename_component(folder "${real}" DIRECTORY)
          if(folder STREQUAL format_folder)
            set(checked TRUE)
          endif()
        endif()
      endif()
    elseif(checked AND line MATCHES "^#[ \t]*include[ \t]*(.*)$")
      check_include("${current}" "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endforeach()
get_property(strays GLOBAL PROPERTY strays)
list(REMOVE_DUPLICATES strays)
if(strays)
  list(JOIN strays "\n  " listed)
  message(FATAL_ERROR "the format includes what is neither its own nor the C++ standard library's "
                      "(${standard_library}):\n  ${listed}")
endif()

set(program "${WORK_FOLDER}/${EXECUTABLE}")
file(REMOVE "${program}")
separate_arguments(link_flags UNIX_COMMAND "${LINK_FLAGS}")
execute_process(COMMAND ${compile} -I "${format_folder}" ${sources} "${test_source}" ${link_flags} -o "${program}"
  RESULT_VARIABLE status ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the format does not build on its own:\n${output}")
endif()

execute_process(COMMAND ${EMULATOR} "${program}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "the format's test failed (status ${status}):\n${out}${err}")
endif()
message(STATUS "${out}")
