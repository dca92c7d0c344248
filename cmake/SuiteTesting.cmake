# Test, fuzz and benchmark helpers. Every test carries the label of its
# component, so `ctest -L storage` checks one component in either build.

include(CTest)

set(SUITE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")
if(BUILD_TESTING AND NOT TARGET gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${SUITE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# Resource lock held by every test that opens windows (see NEEDS_DISPLAY).
set(SUITE_DISPLAY_LOCK x_display)

# Folder where tests may write their scratch files.
set(SUITE_TEST_SCRATCH "${CMAKE_BINARY_DIR}/test-scratch")
file(MAKE_DIRECTORY "${SUITE_TEST_SCRATCH}")

# suite_add_test(NAME n LABELS component... SOURCES ... [LIBS ...]
#                [NATIVE_ONLY] [WINDOWS_ONLY] [NEEDS_DISPLAY] [TIMEOUT s] [ARGS ...])
# Builds one GoogleTest program and registers it as one ctest test.
# Windows programs run through the Wine wrapper; NEEDS_DISPLAY marks tests that
# open windows (the wrapper provides an Xvfb display).
function(suite_add_test)
  cmake_parse_arguments(T "NATIVE_ONLY;WINDOWS_ONLY;NEEDS_DISPLAY" "NAME;TIMEOUT" "LABELS;SOURCES;LIBS;ARGS;DEPENDS" ${ARGN})
  if(NOT BUILD_TESTING)
    return()
  endif()
  if((T_NATIVE_ONLY AND SUITE_WIN32) OR (T_WINDOWS_ONLY AND NOT SUITE_WIN32))
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    SUITE_TEST_SCRATCH="${SUITE_TEST_SCRATCH}"
    SUITE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} ${T_ARGS})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(labels ${T_LABELS})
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
endfunction()

# suite_add_fuzzer(NAME n LABELS component... SOURCES ... [LIBS ...] [SECONDS s] [CORPUS dir])
# A libFuzzer target (entry LLVMFuzzerTestOneInput). With SUITE_FUZZ (clang,
# sanitizers) ctest runs it for SECONDS; in other native builds it is linked
# against a replay driver and ctest replays the corpus, so the entry point
# stays compiled everywhere.
function(suite_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;SECONDS;CORPUS" "LABELS;SOURCES;LIBS" ${ARGN})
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
  set_tests_properties(${F_NAME} PROPERTIES LABELS "${F_LABELS};fuzz" TIMEOUT 600)
endfunction()

# suite_add_benchmark(NAME n SOURCES ... [LIBS ...]): a Google Benchmark program in bench/.
function(suite_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(SUITE_WIN32 OR NOT SUITE_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_compile_definitions(${B_NAME} PRIVATE SUITE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()
