# gpsd as the platform's GPS service. The client library libgps is bound at run time with dlopen
# of the SONAME the build saw, so the program still runs (serial port only) where libgps is not
# installed. Building needs only its header (Debian: libgps-dev); nothing links against libgps.
if(TARGET sectavel_gpsd)
  return()
endif()

pkg_check_modules(LIBGPS REQUIRED libgps)
find_path(SECTAVEL_GPS_INCLUDE_DIR gps.h HINTS ${LIBGPS_INCLUDE_DIRS} REQUIRED)

# The SONAME of the libgps the header belongs to (e.g. libgps.so.28 for gpsd 3.22); set
# SECTAVEL_LIBGPS_SONAME to override.
include(${PROJECT_SOURCE_DIR}/cmake/Soname.cmake)
sectavel_soname(_sectavel_gps_soname LIBGPS gps SECTAVEL_LIBGPS_SONAME)

sectavel_library(sectavel_gpsd
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GpsdService.cpp
  DEPS sectavel_platform sectavel_input ${CMAKE_DL_LIBS})
target_include_directories(sectavel_gpsd SYSTEM PRIVATE ${SECTAVEL_GPS_INCLUDE_DIR})
target_compile_definitions(sectavel_gpsd PRIVATE SECTAVEL_LIBGPS_SONAME="${_sectavel_gps_soname}")
