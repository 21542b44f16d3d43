# The Windows release: one zip to be unzipped anywhere and run, with the four programs (their
# debugging information stripped), README.txt for Windows users with CRLF line ends, and the
# pictures it names in pictures\.
find_program(ZIP_PROGRAM zip REQUIRED)
set(QUELLGARD_WINDOWS_ZIP ${PROJECT_BINARY_DIR}/quellgard-font-convertor-${QUELLGARD_VERSION}-windows-x86_64.zip)
set(release_folder ${PROJECT_BINARY_DIR}/release)
set(release_programs quellgard-font-merge quellgard-font-inspect quellgard-font-edit quellgard-sample-pairs)
if(TARGET quellgard-font-convertor)
  list(PREPEND release_programs quellgard-font-convertor)
endif()
set(release_readme ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt)
set(release_pictures window.png inspect-glyphs.png inspect-boxes.png)

set(release_commands)
set(release_files README.txt pictures)
foreach(program IN LISTS release_programs)
  list(APPEND release_commands
    COMMAND ${CMAKE_STRIP} --strip-debug -o ${release_folder}/$<TARGET_FILE_NAME:${program}> $<TARGET_FILE:${program}>)
  list(APPEND release_files $<TARGET_FILE_NAME:${program}>)
endforeach()
set(picture_sources)
foreach(picture IN LISTS release_pictures)
  list(APPEND picture_sources ${PROJECT_SOURCE_DIR}/docs/${picture})
endforeach()
add_custom_target(windows_zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${release_folder} ${QUELLGARD_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${release_folder}/pictures
  ${release_commands}
  COMMAND ${CMAKE_COMMAND} -DIN=${release_readme} -DOUT=${release_folder}/README.txt
          -P ${PROJECT_SOURCE_DIR}/cmake/crlf_copy.cmake
  COMMAND ${CMAKE_COMMAND} -E copy ${picture_sources} ${release_folder}/pictures/
  COMMAND ${CMAKE_COMMAND} -E chdir ${release_folder} ${ZIP_PROGRAM} -X -q -r ${QUELLGARD_WINDOWS_ZIP} ${release_files}
  DEPENDS ${release_programs} ${release_readme} ${picture_sources}
  COMMENT "Packing ${QUELLGARD_WINDOWS_ZIP}"
  VERBATIM)
