# What runs the tests, included by tests/CMakeLists.txt before any test is declared (README.md
# says what each piece is for and which environment variables it reads).

if(CMAKE_CROSSCOMPILING)
  # Debian ships GoogleTest for mingw only as source (package googletest): built with the tests.
  set(QUELLGARD_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source, for cross builds")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${QUELLGARD_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Listing the tests runs them under the emulator: at test time, with time for a first start.
  set(quellgard_discovery DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 180)
else()
  find_package(GTest REQUIRED)
  set(quellgard_discovery DISCOVERY_TIMEOUT 60)
endif()
include(GoogleTest)

# The kinds of test, as labels: unit (the core and the window's behaviour, seconds), cli (the
# command-line programs as processes), window (a window driven through its toolkit), system (on
# a real X server, installed, packaged, the built programs' resources), faults (the write path
# under every failure of its calls, minutes) and, in the Windows build, codepage (again under the
# Japanese code page). Every test of the Windows build runs under Wine, in one of the sessions
# that the fixture of its label's locale starts (wine_session.sh): ctest gives each
# test a session as a resource (wine, or display for a test that activates windows, one at a
# time on a display; codepage under the Japanese code page) when it runs with
# --resource-spec-file wine-sessions.json from the build folder, and otherwise runs every test
# in session 1.
if(CMAKE_CROSSCOMPILING AND WIN32)
  # One Wine server serves its programs one request at a time: eight fault-test shards took
  # 15 s each in eight sessions, 18 s two to a session and 67 s all in one. Two tests to a
  # session, and a session for every two cores; each prefix takes about 700 MB.
  # The cores that this build may use (nproc follows taskset and the like), not all the machine's.
  execute_process(COMMAND nproc OUTPUT_VARIABLE quellgard_cores OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    cmake_host_system_information(RESULT quellgard_cores QUERY NUMBER_OF_LOGICAL_CORES)
  endif()
  math(EXPR quellgard_default_sessions "(${quellgard_cores} + 1) / 2")
  set(QUELLGARD_WINE_SESSIONS ${quellgard_default_sessions} CACHE STRING
    "Wine sessions (each a display and a server) that the Windows tests share")
  set(QUELLGARD_CODEPAGE_SESSIONS 2 CACHE STRING "Wine sessions under the Japanese code page")
  set(QUELLGARD_WINE_SESSION_SLOTS 2 CACHE STRING "Tests that run at a time in one Wine session")

  set(quellgard_wine_fixture FIXTURES_REQUIRED wine RESOURCE_GROUPS wine:1)
  set(quellgard_codepage_fixture FIXTURES_REQUIRED codepage RESOURCE_GROUPS codepage:1
    ENVIRONMENT QUELLGARD_WINE_LOCALE=ja_JP.UTF-8)
  foreach(session IN ITEMS wine codepage)
    set(environment)
    set(count ${QUELLGARD_WINE_SESSIONS})
    if(session STREQUAL codepage)
      # Wine takes the system's ANSI code page (932, Shift_JIS) from the locale its server runs in.
      set(environment ENVIRONMENT QUELLGARD_WINE_LOCALE=ja_JP.UTF-8)
      set(count ${QUELLGARD_CODEPAGE_SESSIONS})
    endif()
    add_test(NAME ${session}.session.start COMMAND ${QUELLGARD_WINE_SESSION} start ${count})
    add_test(NAME ${session}.session.stop COMMAND ${QUELLGARD_WINE_SESSION} stop ${count})
    set_tests_properties(${session}.session.start PROPERTIES FIXTURES_SETUP ${session} ${environment})
    set_tests_properties(${session}.session.stop PROPERTIES FIXTURES_CLEANUP ${session} ${environment})
  endforeach()

  # The sessions as ctest's resources, ids s1, s2, ...
  function(quellgard_session_resources count slots out)
    set(resources)
    foreach(number RANGE 1 ${count})
      list(APPEND resources "{\"id\": \"s${number}\", \"slots\": ${slots}}")
    endforeach()
    list(JOIN resources ", " joined)
    set(${out} "[${joined}]" PARENT_SCOPE)
  endfunction()
  quellgard_session_resources(${QUELLGARD_WINE_SESSIONS} ${QUELLGARD_WINE_SESSION_SLOTS} wine_resources)
  quellgard_session_resources(${QUELLGARD_WINE_SESSIONS} 1 display_resources)
  quellgard_session_resources(${QUELLGARD_CODEPAGE_SESSIONS} ${QUELLGARD_WINE_SESSION_SLOTS} codepage_resources)
  file(WRITE ${PROJECT_BINARY_DIR}/wine-sessions.json "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\n\
  \"wine\": ${wine_resources},\n  \"display\": ${display_resources},\n  \"codepage\": ${codepage_resources}\n}]}\n")
endif()

# Runs the GoogleTest tests that filter selects (a test's name, or a pattern such as
# Suite.Test/* for all the cases of a parameterised test) as count ctest entries,
# NAME/shard-I-of-N, each taking every Nth case of their loops (test_shard.h), and leaves them out
# of the target's other entries. Call it before quellgard_add_gtests for the target, which gives
# the entries its label and properties.
function(quellgard_shard_gtest target filter count)
  set_property(TARGET ${target} APPEND PROPERTY QUELLGARD_SHARDED_FILTERS "${filter}")
  set_property(TARGET ${target} APPEND PROPERTY QUELLGARD_SHARD_COUNTS ${count})
endfunction()

set(quellgard_shard_cost 1000)

# The entries of the tests that quellgard_shard_gtest split, and in excluded the filter that
# leaves them out of the discovered ones.
function(quellgard_add_shards target label properties excluded)
  get_target_property(filters ${target} QUELLGARD_SHARDED_FILTERS)
  get_target_property(counts ${target} QUELLGARD_SHARD_COUNTS)
  set(${excluded} "" PARENT_SCOPE)
  if(NOT filters)
    return()
  endif()
  foreach(filter count IN ZIP_LISTS filters counts)
    string(REGEX REPLACE "[/.]?\\*$" "" name "${filter}")
    foreach(shard RANGE 1 ${count})
      set(entry "${name}/shard-${shard}-of-${count}")
      add_test(NAME ${entry} COMMAND ${target} --gtest_filter=${filter})
      # The longest entries of a run: ctest starts them first, where no earlier run's times say
      # otherwise.
      set_tests_properties(${entry} PROPERTIES LABELS ${label} ${quellgard_wine_fixture} ${properties}
        COST ${quellgard_shard_cost})
      set_property(TEST ${entry} APPEND PROPERTY ENVIRONMENT QUELLGARD_TEST_SHARD=${shard}/${count})
      # A filter that names no test would pass having run nothing.
      set_property(TEST ${entry} APPEND PROPERTY FAIL_REGULAR_EXPRESSION "\\[==========\\] Running 0 tests")
    endforeach()
  endforeach()
  list(JOIN filters ":" joined)
  set(${excluded} "-${joined}" PARENT_SCOPE)
endfunction()

# Declares the tests of a GoogleTest executable with their label (and, in the Windows build,
# the Wine session); further arguments go to gtest_discover_tests.
function(quellgard_add_gtests target label)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "PROPERTIES")
  quellgard_add_shards(${target} ${label} "${arg_PROPERTIES}" excluded)
  set(filter)
  if(excluded)
    set(filter TEST_FILTER ${excluded})
  endif()
  gtest_discover_tests(${target} ${quellgard_discovery} ${filter} ${arg_UNPARSED_ARGUMENTS}
    PROPERTIES LABELS ${label} ${quellgard_wine_fixture} ${arg_PROPERTIES})
endfunction()

# In the Windows build, the tests in which names meet the code page run a second time, under the
# Japanese one.
function(quellgard_add_codepage_gtests target filter)
  if(quellgard_wine_fixture)
    gtest_discover_tests(${target} ${quellgard_discovery} TEST_PREFIX codepage. TEST_FILTER ${filter}
      PROPERTIES LABELS codepage ${quellgard_codepage_fixture})
  endif()
endfunction()

if(WIN32)
  # How a start that Wine fails is tried again, shared by the tests' own starts and by the
  # program that every program of this build runs through under Wine (wine_session.sh),
  # which lands in bin/ beside them.
  add_library(quellgard_process_start STATIC ${CMAKE_CURRENT_LIST_DIR}/process_start.cpp
              ${CMAKE_CURRENT_LIST_DIR}/process_start.h)
  target_include_directories(quellgard_process_start PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(quellgard_process_start PUBLIC quellgard_platform)
  add_executable(start_and_wait ${CMAKE_CURRENT_LIST_DIR}/start_and_wait.cpp)
  target_link_libraries(start_and_wait PRIVATE quellgard_process_start)
  target_link_options(start_and_wait PRIVATE -municode)
endif()

# The programs that target's tests run, each as NAME_EXECUTABLE (FONT_MERGE_EXECUTABLE for
# quellgard-font-merge): its test copy, with the write path's fault seam (quellgard_tool_test_copy);
# on Windows its name below the folder every executable of the cross build goes to, where the
# tests find it; elsewhere its path.
function(quellgard_test_runs_programs target)
  foreach(program IN LISTS ARGN)
    quellgard_tool_test_copy(${program})
    string(REGEX REPLACE "^quellgard-" "" definition ${program})
    string(TOUPPER ${definition} definition)
    string(REPLACE "-" "_" definition ${definition})
    if(WIN32)
      target_compile_definitions(${target} PRIVATE
        ${definition}_EXECUTABLE="test-programs\\\\$<TARGET_FILE_NAME:${program}.tested>")
    else()
      target_compile_definitions(${target} PRIVATE ${definition}_EXECUTABLE="$<TARGET_FILE:${program}.tested>")
    endif()
    add_dependencies(${target} ${program}.tested)
  endforeach()
endfunction()
