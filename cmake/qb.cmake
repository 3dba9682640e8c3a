# qb_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...]): a static library of one src/
# folder. DEPS are what its headers need and pass on to its users; PRIVATE_DEPS are used by its
# sources only (a static library still brings them to the final link).
function(qb_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# qb_test(<name> LABEL <label> SOURCES ... [DEPS ...] [PROCESSORS <n>]): one GoogleTest
# executable whose tests are registered one by one with CTest under the given label; a test
# that keeps several processors busy says how many, so that ctest -j counts them.
function(qb_test name)
  cmake_parse_arguments(ARG "" "LABEL;PROCESSORS" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_PROCESSORS)
    set(ARG_PROCESSORS 1)
  endif()
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "qb_test(${name}): LABEL is required")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${ARG_LABEL} PROCESSORS ${ARG_PROCESSORS}
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# qb_bench(<name> SOURCES ... [DEPS ...]): one Google Benchmark executable (not run by ctest).
function(qb_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
