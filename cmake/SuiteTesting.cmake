# Test, fuzz and benchmark helpers.
#
# Names and labels follow the tree, so `ctest -L <component>` checks one
# component in any build:
#  - a test program is built from one test file `<unit>_test.cpp` (plus helper
#    sources) and is the ctest test `<unit>_test`; Windows-only tests, which run
#    under Wine, are `<unit>_wine_test`;
#  - its label is the component folder its test file lives in, the entry of
#    SUITE_COMPONENTS it belongs to (`storage`, `player`, `codec/jpegdec`...;
#    ctest -L takes a regular expression, so `-L codec` runs all of codec/).
#    The Windows build adds the label `wine`, fuzz targets add `fuzz`.

include(CTest)

set(SUITE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")
if(BUILD_TESTING AND NOT TARGET gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${SUITE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# Resource lock held by every test that opens windows (see NEEDS_DISPLAY).
set(SUITE_DISPLAY_LOCK x_display)

# The build's scratch area. Tests never build paths in it by hand: each makes
# a folder of its own with base::testing::ScratchDir (base/testing/scratch_dir.h).
set(SUITE_TEST_SCRATCH "${CMAKE_BINARY_DIR}/test-scratch")
file(MAKE_DIRECTORY "${SUITE_TEST_SCRATCH}")

# suite_component_of(<out-var> <file>): the component folder (an entry of
# SUITE_COMPONENTS) that holds <file>; the longest entry wins (codec/jpegdec).
function(suite_component_of out file)
  get_filename_component(path "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${path}")
  set(found "")
  foreach(component IN LISTS SUITE_COMPONENTS)
    string(LENGTH "${component}" length)
    string(LENGTH "${found}" found_length)
    if(relative MATCHES "^${component}/" AND length GREATER found_length)
      set(found "${component}")
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "${file} lies in no component folder of SUITE_COMPONENTS")
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# suite_check_labels(<component> <labels...>): LABELS may be given, but only
# as the component folder itself.
function(suite_check_labels component)
  foreach(label IN LISTS ARGN)
    if(NOT label STREQUAL component)
      message(FATAL_ERROR "label '${label}': a test's label is its component folder '${component}', set by itself")
    endif()
  endforeach()
endfunction()

# suite_add_test(SOURCES <unit>_test.cpp helpers... [NAME <unit>_test] [LIBS ...]
#                [NATIVE_ONLY] [WINDOWS_ONLY] [NEEDS_DISPLAY] [PHYSICAL_DRIVE n...]
#                [TIMEOUT s] [ARGS ...] [DEPENDS targets...])
# Builds one GoogleTest program from the test file (the first source) and
# registers it as the ctest test named after that file, labelled with its
# component folder. Every test program links base_testing (scratch folders,
# file reads). Windows programs run through the Wine wrapper (scripts/wine-run).
#  NEEDS_DISPLAY   the test opens windows: it gets the X display and takes turns
#                  with the other such tests.
#  PHYSICAL_DRIVE  a Windows test that opens \\.\PhysicalDrive<n> (one or more
#                  numbers): the wrapper links the drives of the Wine prefix to
#                  one image, which the program finds with
#                  base::testing::PhysicalDriveImage() and writes before it
#                  opens a drive, seeds the registry's disk list, and removes the
#                  image after the run. Implies WINDOWS_ONLY.
function(suite_add_test)
  cmake_parse_arguments(T "NATIVE_ONLY;WINDOWS_ONLY;NEEDS_DISPLAY" "NAME;TIMEOUT"
                        "LABELS;SOURCES;LIBS;ARGS;DEPENDS;PHYSICAL_DRIVE" ${ARGN})
  if(NOT BUILD_TESTING)
    return()
  endif()
  if(T_PHYSICAL_DRIVE)
    set(T_WINDOWS_ONLY ON)
  endif()
  list(GET T_SOURCES 0 test_file)
  get_filename_component(stem "${test_file}" NAME_WE)
  if(T_NAME AND NOT T_NAME STREQUAL stem)
    message(FATAL_ERROR "test ${T_NAME}: a test is named after its test file (${stem}), the first of SOURCES")
  endif()
  set(T_NAME ${stem})
  if(T_WINDOWS_ONLY AND NOT T_NAME MATCHES "_wine_test$")
    message(FATAL_ERROR "test ${T_NAME}: a Windows-only test runs under Wine, so its file is named <unit>_wine_test")
  elseif(NOT T_WINDOWS_ONLY AND NOT T_NAME MATCHES "_test$")
    message(FATAL_ERROR "test ${T_NAME}: test files are named <unit>_test")
  elseif(NOT T_WINDOWS_ONLY AND T_NAME MATCHES "_wine_test$")
    message(FATAL_ERROR "test ${T_NAME}: a <unit>_wine_test runs under Wine only; mark it WINDOWS_ONLY")
  endif()
  suite_component_of(component "${test_file}")
  suite_check_labels(${component} ${T_LABELS})
  if((T_NATIVE_ONLY AND SUITE_WIN32) OR (T_WINDOWS_ONLY AND NOT SUITE_WIN32))
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} base_testing GTest::gmock GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE SUITE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} ${T_ARGS})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(labels ${component})
  if(SUITE_WIN32)
    list(APPEND labels wine)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${labels}" TIMEOUT ${T_TIMEOUT})
  if(T_NEEDS_DISPLAY)
    # Tests with windows share one X display: they read screen pixels and
    # find windows by title, so they take turns.
    set_property(TEST ${T_NAME} APPEND PROPERTY ENVIRONMENT SUITE_NEEDS_DISPLAY=1)
    set_property(TEST ${T_NAME} APPEND PROPERTY RESOURCE_LOCK ${SUITE_DISPLAY_LOCK})
  endif()
  if(T_PHYSICAL_DRIVE)
    # Drives are links in the one Wine prefix: one test at a time per drive;
    # the wrapper also writes the registry's disk list, which other tests read.
    list(JOIN T_PHYSICAL_DRIVE " " drives)
    foreach(drive IN LISTS T_PHYSICAL_DRIVE)
      set_property(TEST ${T_NAME} APPEND PROPERTY RESOURCE_LOCK wine_physicaldrive${drive})
    endforeach()
    set_property(TEST ${T_NAME} APPEND PROPERTY RESOURCE_LOCK wine_disk_list)
    set_property(TEST ${T_NAME} APPEND PROPERTY ENVIRONMENT
      "SUITE_PHYSICAL_DRIVES=${drives}"
      "SUITE_PHYSICAL_DRIVE_IMAGE=${SUITE_TEST_SCRATCH}/${T_NAME}-physicaldrive.img")
  endif()
endfunction()

# suite_add_fuzzer(NAME n SOURCES ... [LIBS ...] [SECONDS s] [CORPUS dir])
# A libFuzzer target (entry LLVMFuzzerTestOneInput). With SUITE_FUZZ (clang,
# sanitizers) ctest runs it for SECONDS; in other native builds it is linked
# against a replay driver and ctest replays the corpus, so the entry point
# stays compiled everywhere.
function(suite_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;SECONDS;CORPUS" "LABELS;SOURCES;LIBS" ${ARGN})
  list(GET F_SOURCES 0 fuzz_file)
  suite_component_of(component "${fuzz_file}")
  suite_check_labels(${component} ${F_LABELS})
  if(SUITE_WIN32 OR NOT BUILD_TESTING)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 15)
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  set(corpus_dir "${CMAKE_BINARY_DIR}/fuzz-corpus/${F_NAME}")
  file(MAKE_DIRECTORY "${corpus_dir}")
  set(seed_args "")
  if(F_CORPUS)
    list(APPEND seed_args "${F_CORPUS}")
  endif()
  if(SUITE_FUZZ)
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    add_test(NAME ${F_NAME}
      COMMAND ${F_NAME} -max_total_time=${F_SECONDS} -timeout=10 -rss_limit_mb=2048
              -print_final_stats=1 ${corpus_dir} ${seed_args})
  else()
    target_sources(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    add_test(NAME ${F_NAME} COMMAND ${F_NAME} ${corpus_dir} ${seed_args})
  endif()
  set_tests_properties(${F_NAME} PROPERTIES LABELS "${component};fuzz" TIMEOUT 600)
endfunction()

# suite_add_benchmark(NAME n SOURCES ... [LIBS ...] [DRIVEN_BY_SCRIPT]): a Google
# Benchmark program in bench/<component>/ that prints `ratio NAME VALUE` lines.
# scripts/bench.sh runs every one (the list is build/native/bench/programs.txt);
# DRIVEN_BY_SCRIPT marks a program that is one half of a measurement made by a
# bench/<component>/run-*.sh script, which runs it with what it needs.
function(suite_add_benchmark)
  cmake_parse_arguments(B "DRIVEN_BY_SCRIPT" "NAME" "SOURCES;LIBS" ${ARGN})
  if(SUITE_WIN32 OR NOT SUITE_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} base_testing benchmark::benchmark)
  target_compile_definitions(${B_NAME} PRIVATE SUITE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(NOT B_DRIVEN_BY_SCRIPT)
    set_property(GLOBAL APPEND PROPERTY SUITE_BENCHMARK_PROGRAMS "$<TARGET_FILE:${B_NAME}>")
  endif()
endfunction()
