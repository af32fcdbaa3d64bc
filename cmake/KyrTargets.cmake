# Shared compile settings and the helpers that define the project's libraries,
# test programs and benchmarks.

add_library(kyr_build_flags INTERFACE)
target_compile_options(kyr_build_flags INTERFACE
  -Wall -Wextra
  # Results must follow the step-by-step rounding the formats and curves expect.
  -ffp-contract=off -fno-fast-math)
if(KYR_WERROR)
  target_compile_options(kyr_build_flags INTERFACE -Werror)
endif()
if(KYR_SANITIZE)
  target_compile_options(kyr_build_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(kyr_build_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(KYR_TSAN)
  target_compile_options(kyr_build_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(kyr_build_flags INTERFACE -fsanitize=thread)
endif()
if(KYR_FUZZ)
  # Coverage for the fuzzer in every library the harnesses link.
  target_compile_options(kyr_build_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()
target_include_directories(kyr_build_flags INTERFACE ${PROJECT_SOURCE_DIR})

# kyr_library(NAME [DIRS dir...] [DEPS target...])
# One static library from the sources of the given folders (relative to the
# calling folder; "." by default).
function(kyr_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS .)
  endif()
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB dir_sources CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND sources ${dir_sources})
  endforeach()
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC kyr_build_flags ${ARG_DEPS})
  else()
    # A folder whose code is headers only (or not written yet).
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE kyr_build_flags ${ARG_DEPS})
  endif()
endfunction()

# kyr_test_folder(NAME DEPS target...)
# Builds the test programs of the calling folder: files ending in "_test.cpp"
# form the unit program (label "unit"), "_display_test.cpp" the display
# program (label "display", needs an X server), "_audio_test.cpp" the audio
# program (label "audio"), "_playthrough_test.cpp" the playthrough program
# (label "playthrough": the whole game played under an X server, one such
# run at a time, since each keeps the software rasterizers' threads busy).
# DISPLAY_LOCK names a resource the folder's display tests hold one at a
# time; DISPLAY_EXCLUSIVE runs each of them with no other test beside it
# (tests that move the X server's one pointer, which any other window that
# opens meanwhile can take from them).
function(kyr_test_folder name)
  cmake_parse_arguments(ARG "DISPLAY_EXCLUSIVE" "DISPLAY_LOCK" "DEPS" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  set(unit)
  set(display)
  set(audio)
  set(playthrough)
  foreach(f IN LISTS all)
    if(f MATCHES "_playthrough_test\\.cpp$")
      list(APPEND playthrough ${f})
    elseif(f MATCHES "_display_test\\.cpp$")
      list(APPEND display ${f})
    elseif(f MATCHES "_audio_test\\.cpp$")
      list(APPEND audio ${f})
    else()
      list(APPEND unit ${f})
    endif()
  endforeach()
  foreach(kind unit display audio playthrough)
    if(${kind})
      set(exe ${name}_${kind}_tests)
      add_executable(${exe} ${${kind}} ${PROJECT_SOURCE_DIR}/tests/sanitizer_defaults.cpp)
      target_link_libraries(${exe} PRIVATE kyr_test_support ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
      target_compile_definitions(${exe} PRIVATE KYR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        KYR_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}" KYR_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
      if(kind STREQUAL "display" OR kind STREQUAL "playthrough")
        target_compile_definitions(${exe} PRIVATE KYR_KEEP_GL_DRIVER_LOADED)
        target_link_libraries(${exe} PRIVATE ${CMAKE_DL_LIBS})
      endif()
      # Leaks are looked for in every kind of test, the game's windows and
      # sound included; what system libraries keep is suppressed by name in
      # tests/sanitizer_defaults.cpp.
      set(env "ASAN_OPTIONS=detect_leaks=1")
      set(lock)
      if(kind STREQUAL "display" AND ARG_DISPLAY_LOCK)
        set(lock RESOURCE_LOCK ${ARG_DISPLAY_LOCK})
      endif()
      if(kind STREQUAL "display" AND ARG_DISPLAY_EXCLUSIVE)
        list(APPEND lock RUN_SERIAL TRUE)
      endif()
      if(kind STREQUAL "playthrough")
        list(APPEND lock RESOURCE_LOCK playthrough TIMEOUT 1800)
      endif()
      gtest_discover_tests(${exe}
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        PROPERTIES LABELS ${kind} ENVIRONMENT "${env}" ${lock}
        DISCOVERY_TIMEOUT 60)
    endif()
  endforeach()
endfunction()

# kyr_benchmark(NAME SOURCES... DEPS target...)
function(kyr_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kyr_build_flags ${ARG_DEPS} benchmark::benchmark)
endfunction()
