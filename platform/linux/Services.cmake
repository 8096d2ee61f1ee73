# Sound playback and the power keep-alive on Linux.
#   - AlsaSoundPlayer: WAV files through libsndfile onto an ALSA device (Debian: libsndfile1-dev,
#     libasound2-dev).
#   - DbusPowerServices: screen saver, logind, UPower and the desktop portal over D-Bus with sd-bus
#     from libsystemd (Debian: libsystemd-dev).
# The libraries are bound at run time with dlopen of the SONAMEs the build saw, at first use (the
# first sound, the first bus call): the program starts without them and still runs, silent or
# without the power services, where they are not installed. Building needs only their headers.
# The pkg-config targets are global so that tests elsewhere in the tree can link them.
if(TARGET sectavel_linux_services)
  return()
endif()

pkg_check_modules(SECTAVEL_SYSTEMD REQUIRED IMPORTED_TARGET GLOBAL libsystemd)
pkg_check_modules(SECTAVEL_ALSA REQUIRED IMPORTED_TARGET GLOBAL alsa)
pkg_check_modules(SECTAVEL_SNDFILE REQUIRED IMPORTED_TARGET GLOBAL sndfile)

include(${PROJECT_SOURCE_DIR}/cmake/Soname.cmake)
sectavel_soname(_sectavel_systemd_soname SECTAVEL_SYSTEMD systemd SECTAVEL_LIBSYSTEMD_SONAME)
sectavel_soname(_sectavel_alsa_soname SECTAVEL_ALSA asound SECTAVEL_LIBASOUND_SONAME)
sectavel_soname(_sectavel_sndfile_soname SECTAVEL_SNDFILE sndfile SECTAVEL_LIBSNDFILE_SONAME)

# dlopen and a message when a library is missing, for these services and libcurl's HTTP client.
sectavel_library(sectavel_runtime_library
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RuntimeLibrary.cpp
  DEPS ${CMAKE_DL_LIBS})

sectavel_library(sectavel_linux_services
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SdBus.cpp ${CMAKE_CURRENT_LIST_DIR}/DbusPowerServices.cpp
          ${CMAKE_CURRENT_LIST_DIR}/DesktopColourScheme.cpp ${CMAKE_CURRENT_LIST_DIR}/AlsaSoundPlayer.cpp
  DEPS sectavel_platform sectavel_runtime_library)
target_include_directories(sectavel_linux_services SYSTEM PRIVATE
  ${SECTAVEL_SYSTEMD_INCLUDE_DIRS} ${SECTAVEL_ALSA_INCLUDE_DIRS} ${SECTAVEL_SNDFILE_INCLUDE_DIRS})
target_compile_definitions(sectavel_linux_services PRIVATE
  SECTAVEL_LIBSYSTEMD_SONAME="${_sectavel_systemd_soname}"
  SECTAVEL_LIBASOUND_SONAME="${_sectavel_alsa_soname}"
  SECTAVEL_LIBSNDFILE_SONAME="${_sectavel_sndfile_soname}")

# The sound files the program plays; their names are fixed.
set(SECTAVEL_SOUND_NAMES start.WAV stop.wav startavvio.WAV passaggioTutor.WAV fineTutor.WAV alarm.wav
    CACHE INTERNAL "")

# sectavel_add_sounds(<target> [DESTINATION <dir>]): puts the sound files into the folder `sounds`
# beside <target> in the build tree (so the build folder runs as an installed program) and, with
# DESTINATION (the folder the program is installed into), beside it in the install tree as well.
function(sectavel_add_sounds target)
  cmake_parse_arguments(ARG "" "DESTINATION" "" ${ARGN})
  list(TRANSFORM SECTAVEL_SOUND_NAMES PREPEND "${PROJECT_SOURCE_DIR}/resources/sounds/" OUTPUT_VARIABLE files)
  add_custom_target(${target}_sounds ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory "$<TARGET_FILE_DIR:${target}>/sounds"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${files} "$<TARGET_FILE_DIR:${target}>/sounds"
    COMMENT "Sound files beside ${target}"
    VERBATIM)
  add_dependencies(${target} ${target}_sounds)
  if(ARG_DESTINATION)
    install(FILES ${files} DESTINATION "${ARG_DESTINATION}/sounds")
  endif()
endfunction()
