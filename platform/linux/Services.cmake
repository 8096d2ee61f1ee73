# Sound playback and the power keep-alive on Linux.
#   - AlsaSoundPlayer: WAV files through libsndfile onto an ALSA device (Debian: libsndfile1-dev,
#     libasound2-dev).
#   - DbusPowerServices: screen saver, logind, UPower and the desktop portal over D-Bus with sd-bus
#     from libsystemd (Debian: libsystemd-dev).
# The pkg-config targets are global so that programs and tests elsewhere in the tree can link them.
if(TARGET sectavel_linux_services)
  return()
endif()

pkg_check_modules(SECTAVEL_SYSTEMD REQUIRED IMPORTED_TARGET GLOBAL libsystemd)
pkg_check_modules(SECTAVEL_ALSA REQUIRED IMPORTED_TARGET GLOBAL alsa)
pkg_check_modules(SECTAVEL_SNDFILE REQUIRED IMPORTED_TARGET GLOBAL sndfile)

sectavel_library(sectavel_linux_services
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DbusPowerServices.cpp ${CMAKE_CURRENT_LIST_DIR}/AlsaSoundPlayer.cpp
  DEPS sectavel_platform)
target_link_libraries(sectavel_linux_services
  PRIVATE PkgConfig::SECTAVEL_SYSTEMD PkgConfig::SECTAVEL_ALSA PkgConfig::SECTAVEL_SNDFILE)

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
