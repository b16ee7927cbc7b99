# What `cmake --install` puts where, and the Debian package CPack makes of the same (./zb package).
# The game and its score server in bin/ (games/ under /usr), the built assets in share/zabolin/
# (where both programs look, from the folder they are in), what the desktop needs to offer the
# game (its entry, its AppStream metainfo, its icons), the server's systemd unit, the manual pages
# and the copyright.
include(GNUInstallDirs)
set(ZB_ASSETS_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/zabolin)

# The home page, kept once: in the metainfo.
file(STRINGS ${CMAKE_SOURCE_DIR}/desktop/${ZB_PACKAGE_ID}.metainfo.xml ZB_HOMEPAGE
     REGEX "<url type=\"homepage\">")
string(REGEX REPLACE ".*<url type=\"homepage\">([^<]*)</url>.*" "\\1" ZB_HOMEPAGE "${ZB_HOMEPAGE}")

# The fonts the game names by file: a copy in the build tree (tools/build_assets.py), a link to
# the system's font when installed, and the font's package a dependency of the .deb.
file(READ ${CMAKE_SOURCE_DIR}/assets/fonts.json zbFontsJson)
string(JSON zbFontCount LENGTH "${zbFontsJson}")
math(EXPR zbLastFont "${zbFontCount} - 1")
set(ZB_FONT_LINKS)
set(ZB_FONT_PACKAGES)
set(zbFontExcludes)
foreach(i RANGE ${zbLastFont})
  string(JSON name MEMBER "${zbFontsJson}" ${i})
  string(JSON package ERROR_VARIABLE noPackage GET "${zbFontsJson}" "${name}" package)
  if(name MATCHES "^_" OR noPackage)
    continue()
  endif()
  string(JSON file GET "${zbFontsJson}" "${name}" file)
  get_filename_component(base "${name}" NAME)
  list(APPEND zbFontExcludes PATTERN "${base}" EXCLUDE)
  list(APPEND ZB_FONT_LINKS "${name}" "${file}")
  list(APPEND ZB_FONT_PACKAGES "${package}")
endforeach()
list(REMOVE_DUPLICATES ZB_FONT_PACKAGES)

# Into /usr (the .deb) the game and its server go where Debian keeps games, /usr/games, which is
# on every user's PATH; into any other prefix into bin/. Decided when installing, since
# `cmake --install --prefix` chooses the prefix then. The server looks for the game beside it.
install(CODE "if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(zbProgramDir games)
  else()
    set(zbProgramDir ${CMAKE_INSTALL_BINDIR})
  endif()")
install(TARGETS zabolin zabolin-server RUNTIME DESTINATION "\${zbProgramDir}")

# The server's systemd unit, naming the program where it was installed; a copy naming the one in
# the build tree is there for the unit's test.
set(ZB_SERVER_PROGRAM ${CMAKE_BINARY_DIR}/zabolin-server)
configure_file(packaging/zabolin-server.service.in ${CMAKE_BINARY_DIR}/packaging/zabolin-server.service
               @ONLY)
install(CODE "set(ZB_SERVER_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/\${zbProgramDir}/zabolin-server\")
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/zabolin-server.service.in\"
                 \"${CMAKE_BINARY_DIR}/packaging/installed/zabolin-server.service\" @ONLY)")
install(FILES ${CMAKE_BINARY_DIR}/packaging/installed/zabolin-server.service
        DESTINATION lib/systemd/system)
install(DIRECTORY ${CMAKE_BINARY_DIR}/assets/ DESTINATION ${ZB_ASSETS_INSTALL_DIR}
        PATTERN icons EXCLUDE ${zbFontExcludes})
install(CODE "set(zbFontLinks \"${ZB_FONT_LINKS}\")
  set(zbAssetsDir \"\${CMAKE_INSTALL_PREFIX}/${ZB_ASSETS_INSTALL_DIR}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/install_font_links.cmake\")")
install(DIRECTORY ${CMAKE_BINARY_DIR}/assets/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES desktop/${ZB_PACKAGE_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES desktop/${ZB_PACKAGE_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/man/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Manual pages, with the version filled in and compressed as Debian keeps them.
find_program(ZB_GZIP gzip REQUIRED)
set(zbManPages)
foreach(page zabolin.6 zabolin-server.8)
  configure_file(man/${page}.in ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
    COMMAND ${ZB_GZIP} -9nf -k ${page}
    DEPENDS ${CMAKE_BINARY_DIR}/man/${page}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/man)
  string(REGEX REPLACE ".*\\." "" section "${page}")
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  list(APPEND zbManPages ${CMAKE_BINARY_DIR}/man/${page}.gz)
endforeach()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/changelog.gz
  COMMAND ${ZB_GZIP} -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/man)
add_custom_target(man_pages ALL DEPENDS ${zbManPages} ${CMAKE_BINARY_DIR}/man/changelog.gz)

# The Debian package: stripped programs, the libraries they link found by dpkg-shlibdeps, and
# what they need at run time besides: the fonts they link to, and xdg-open for the browser.
# Installing never builds the tests: ./zb package builds only what goes into the package.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
string(REPLACE ";" ", " zbFontDepends "${ZB_FONT_PACKAGES}")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zabolin)
set(CPACK_PACKAGE_VENDOR "Zabolin developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "physics puzzle game: chains of cats to clear")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Cats of four kinds drop into a walled pit and pile up. Drag across touching"
  "cats of the same kind to draw a chain, and release the button to clear it, for"
  "the square of its length in points. A game lasts sixty seconds, long chains"
  "add time, and big cats at the bottom call for bonus hits and fevers. The three"
  "best scores are kept, and a new best can go to an online ranking."
  "."
  "The package also holds zabolin-server, the game's score server.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Zabolin developers <zabolin@qorvant.net>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZB_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${zbFontDepends}, xdg-utils")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES TRUE)
# Installed into /usr itself (DESTDIR), so that the font links come out relative.
set(CPACK_SET_DESTDIR TRUE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
# Every rule is of the default component; naming it keeps CPack's list of what it installed in
# install_manifest_Unspecified.txt, so that it never takes the place of the list that a real
# `cmake --install` left (./zb uninstall reads that one).
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};zabolin;Unspecified;/")
include(CPack)
