# The installed layout (GNUInstallDirs; /usr in the Debian package):
#   bin/                                   sectavel, sectavel-cli, sectavel-gantries, sectavel-sim
#   share/sectavel/sounds/                 the six sounds (installed with the programs)
#   share/sectavel/demo/                   the demo drive and its settings
#   share/applications/<id>.desktop        the menu entry
#   share/metainfo/<id>.metainfo.xml       the AppStream description
#   share/icons/hicolor/scalable/apps/     the icon, sectavel.svg
#   share/man/man1/                        one page per program
# The user's settings, journal and report are never installed: the program makes
# $XDG_CONFIG_HOME/sectavel/ at its first start.
set(SECTAVEL_APP_ID "io.github.sectavel.Sectavel" CACHE INTERNAL "")
set(SECTAVEL_PROGRAMS sectavel sectavel-cli sectavel-gantries sectavel-sim CACHE INTERNAL "")
set(_desktop ${PROJECT_SOURCE_DIR}/resources/desktop)

install(FILES ${PROJECT_SOURCE_DIR}/resources/demo/demo-drive.replay ${PROJECT_SOURCE_DIR}/resources/demo/settings.ini
        DESTINATION ${CMAKE_INSTALL_DATADIR}/sectavel/demo)
install(FILES ${_desktop}/${SECTAVEL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_desktop}/${SECTAVEL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_desktop}/sectavel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(_program IN LISTS SECTAVEL_PROGRAMS)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/man/${_program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
