# SPDX-License-Identifier: GPL-2.0-or-later
# What `cmake --install` puts where, and the Debian package CPack builds from
# it (`cpack -G DEB` in the build folder). Both programs go into one package,
# brisvue: decoyd is small, needs nothing of Qt, and is what a user tries
# brisvue with, so a package of its own would only add a step.
include(GNUInstallDirs)

# The system's configuration: brisvue looks in /etc/xdg (the default of
# $XDG_CONFIG_DIRS) whatever the install prefix, so the file goes there too.
set(BRISVUE_SYSTEM_CONFIG_DIR "/etc/xdg/brisvue" CACHE PATH "Folder of the system's brisvue.cfg")

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)  # what the build makes for the package
install(TARGETS brisvue decoyd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging}/brisvue.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging}/io.github.brisvue.brisvue.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${packaging}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${packaging}/brisvue.cfg DESTINATION ${BRISVUE_SYSTEM_CONFIG_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  ${packaging}/copyright ${packaging}/brisvue.cfg.example
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Manual pages and the changelog, compressed as Debian keeps them (without a
# time stamp, so the package is the same for the same sources).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(compressed)
foreach(pair "docs/brisvue.6;brisvue.6.gz" "docs/decoyd.6;decoyd.6.gz" "CHANGELOG.md;changelog.gz")
  list(GET pair 0 source)
  list(GET pair 1 target)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${target}
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${PROJECT_SOURCE_DIR}/${source} > ${CMAKE_BINARY_DIR}/packaging/${target}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    VERBATIM)
  list(APPEND compressed ${CMAKE_BINARY_DIR}/packaging/${target})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed})
install(FILES ${CMAKE_BINARY_DIR}/packaging/brisvue.6.gz ${CMAKE_BINARY_DIR}/packaging/decoyd.6.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME brisvue)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The brisvue developers")
set(CPACK_PACKAGE_CONTACT "The brisvue developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quake II LAN server browser, with a fake server to try it")
# One paragraph a line group, wrapped for dpkg's 80 columns.
set(CPACK_PACKAGE_DESCRIPTION [=[
brisvue finds Quake II servers on your network: it sends the game's status
query to every address and port of its configuration, broadcast addresses
included, lists each server that answers with its map and players,
refreshes on a timer and on demand, and starts the game connected to the
chosen server.

decoyd is a fake game server that answers brisvue's queries with fixed
replies, for trying brisvue without a game server.]=])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The system's configuration is the administrator's: an upgrade keeps their
# changes and asks before replacing it.
file(WRITE ${CMAKE_BINARY_DIR}/packaging/conffiles "${BRISVUE_SYSTEM_CONFIG_DIR}/brisvue.cfg\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
