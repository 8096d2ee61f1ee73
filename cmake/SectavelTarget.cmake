# Common options for every target of ours: warnings as errors, sanitizers.
set(SECTAVEL_SANITIZE "" CACHE STRING "Sanitizers to build with: 'address,undefined' or 'thread'")

function(sectavel_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
  if(SECTAVEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # GCC 12 reports impossible overlaps in std::string concatenation when optimising
  # (a false positive of its -Wrestrict, GCC bug 105329).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(SECTAVEL_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${SECTAVEL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(${target} PRIVATE -fsanitize=${SECTAVEL_SANITIZE})
  endif()
  # Fuzzing: libFuzzer follows the coverage of our code; only the fuzz targets link its main.
  if(SECTAVEL_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# sectavel_library(name SOURCES ... [DEPS ...]): a static library of ours.
function(sectavel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  sectavel_target_options(${name})
  if(SECTAVEL_SANITIZE)
    target_link_options(${name} INTERFACE -fsanitize=${SECTAVEL_SANITIZE})
  endif()
endfunction()

# sectavel_test(name SOURCES ... DEPS ...): a GoogleTest program registered with ctest.
function(sectavel_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE SECTAVEL_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR})  # tests/support/, tests/<folder>/
  sectavel_target_options(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
