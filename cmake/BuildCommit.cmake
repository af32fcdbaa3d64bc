# Run at every build: writes OUT, a header naming the commit the build was
# made from, and touches it only when that changes, so a new commit
# rebuilds the one file that prints it. Called with -DSOURCE_DIR= -DOUT=.
set(commit "unknown")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 HEAD WORKING_DIRECTORY ${SOURCE_DIR}
    OUTPUT_VARIABLE hash OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE hash_result)
  if(hash_result EQUAL 0 AND hash MATCHES "^[0-9a-f]+$")
    set(commit ${hash})
    # Tracked files changed since that commit.
    execute_process(COMMAND ${GIT_EXECUTABLE} status --porcelain --untracked-files=no WORKING_DIRECTORY ${SOURCE_DIR}
      OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE changes_result)
    if(changes_result EQUAL 0 AND NOT changes STREQUAL "")
      set(commit "${commit}-modified")
    endif()
  endif()
endif()
set(text "// Made by cmake/BuildCommit.cmake at build time.\n#pragma once\nnamespace game {\ninline constexpr const char* kBuildCommit = \"${commit}\";\n}\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
else()
  set(old "")
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()
