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

# The test programs that meet real parts: pseudo-terminals, gpsd, D-Bus, sound, the built programs
# started as processes, a window, a local server. They carry the label "device"; every other test
# program is "unit" (`ctest -L unit` runs the fast ones alone).
set(SECTAVEL_DEVICE_TESTS
  serial_pty_tests serial_link_tests receiver_thread_tests receiver_slot_tests system_clock_tests
  gpsd_service_tests gpsd_driver_mode_tests linux_power_tests linux_sound_tests linux_missing_library_tests
  qt_program_tests qt_view_tests qt_event_loop_tests qt_gantry_update_tests instance_lock_tests
  receiver_sim_tests replay_end_to_end_tests drive_report_end_to_end_tests live_end_to_end_tests
  osm_end_to_end_tests gantry_update_tests)

# sectavel_test(name SOURCES ... DEPS ...): a GoogleTest program registered with ctest. Each case is
# named Suite.Test/CaseName, without its parameter's printed value.
function(sectavel_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE SECTAVEL_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR})  # tests/support/, tests/<folder>/
  sectavel_target_options(${name})
  set(kind unit)
  if(name IN_LIST SECTAVEL_DEVICE_TESTS)
    set(kind device)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 300 LABELS ${kind})
endfunction()
