# The Windows release: one zip with the programs, their debugging information stripped, and the
# README, to be unzipped anywhere and run.
find_program(ZIP_PROGRAM zip REQUIRED)
set(QUELLGARD_WINDOWS_ZIP ${PROJECT_BINARY_DIR}/quellgard-font-convertor-${QUELLGARD_VERSION}-windows-x86_64.zip)
set(release_folder ${PROJECT_BINARY_DIR}/release)
set(release_programs quellgard-font-merge quellgard-font-inspect quellgard-font-edit)
if(TARGET quellgard-font-convertor)
  list(PREPEND release_programs quellgard-font-convertor)
endif()

set(release_commands)
set(release_files)
foreach(program IN LISTS release_programs)
  list(APPEND release_commands
    COMMAND ${CMAKE_STRIP} --strip-debug -o ${release_folder}/$<TARGET_FILE_NAME:${program}> $<TARGET_FILE:${program}>)
  list(APPEND release_files ${release_folder}/$<TARGET_FILE_NAME:${program}>)
endforeach()
add_custom_target(windows_zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${release_folder} ${QUELLGARD_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${release_folder}
  ${release_commands}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${release_folder}/README.md
  COMMAND ${ZIP_PROGRAM} -j -X -q ${QUELLGARD_WINDOWS_ZIP} ${release_files} ${release_folder}/README.md
  DEPENDS ${release_programs} ${PROJECT_SOURCE_DIR}/README.md
  COMMENT "Packing ${QUELLGARD_WINDOWS_ZIP}"
  VERBATIM)
