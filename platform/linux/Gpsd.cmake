# gpsd as the platform's GPS service. The client library libgps is bound at run time with dlopen
# of the SONAME the build saw, so the program still runs (serial port only) where libgps is not
# installed. Building needs only its header (Debian: libgps-dev); nothing links against libgps.
if(TARGET sectavel_gpsd)
  return()
endif()

pkg_check_modules(LIBGPS REQUIRED libgps)
find_path(SECTAVEL_GPS_INCLUDE_DIR gps.h HINTS ${LIBGPS_INCLUDE_DIRS} REQUIRED)

# The SONAME of the libgps the header belongs to (e.g. libgps.so.28 for gpsd 3.22), read from the
# library's dynamic section; the name of the file the development link points at serves when no
# object-file tool is at hand. Set SECTAVEL_LIBGPS_SONAME to override.
set(SECTAVEL_LIBGPS_SONAME "" CACHE STRING "SONAME of libgps to load at run time (found at configure time when empty)")
set(_sectavel_gps_soname "${SECTAVEL_LIBGPS_SONAME}")
if(NOT _sectavel_gps_soname)
  find_library(SECTAVEL_LIBGPS_LIBRARY NAMES libgps.so gps HINTS ${LIBGPS_LIBRARY_DIRS} ${LIBGPS_LIBDIR} REQUIRED)
  foreach(_tool IN ITEMS "${CMAKE_OBJDUMP}" "${CMAKE_READELF}")
    if(_tool AND NOT _sectavel_gps_soname)
      execute_process(COMMAND "${_tool}" -p "${SECTAVEL_LIBGPS_LIBRARY}"
                      OUTPUT_VARIABLE _dump ERROR_QUIET RESULT_VARIABLE _rc)
      if(NOT _rc EQUAL 0)
        execute_process(COMMAND "${_tool}" -d "${SECTAVEL_LIBGPS_LIBRARY}"
                        OUTPUT_VARIABLE _dump ERROR_QUIET RESULT_VARIABLE _rc)
      endif()
      if(_rc EQUAL 0 AND _dump MATCHES "Library soname: \\[([^]\r\n]+)\\]")
        set(_sectavel_gps_soname "${CMAKE_MATCH_1}")
      elseif(_rc EQUAL 0 AND _dump MATCHES "SONAME[ \t]+([^ \t\r\n]+)")
        set(_sectavel_gps_soname "${CMAKE_MATCH_1}")
      endif()
    endif()
  endforeach()
  if(NOT _sectavel_gps_soname)
    file(REAL_PATH "${SECTAVEL_LIBGPS_LIBRARY}" _real)
    get_filename_component(_real "${_real}" NAME)
    if(_real MATCHES "^(libgps\\.so\\.[0-9]+)")
      set(_sectavel_gps_soname "${CMAKE_MATCH_1}")
    endif()
  endif()
  if(NOT _sectavel_gps_soname)
    message(FATAL_ERROR "Cannot tell the SONAME of ${SECTAVEL_LIBGPS_LIBRARY}; set SECTAVEL_LIBGPS_SONAME")
  endif()
endif()
message(STATUS "gpsd client library loaded at run time: ${_sectavel_gps_soname}")

sectavel_library(sectavel_gpsd
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GpsdService.cpp
  DEPS sectavel_platform sectavel_input ${CMAKE_DL_LIBS})
target_include_directories(sectavel_gpsd SYSTEM PRIVATE ${SECTAVEL_GPS_INCLUDE_DIR})
target_compile_definitions(sectavel_gpsd PRIVATE SECTAVEL_LIBGPS_SONAME="${_sectavel_gps_soname}")
