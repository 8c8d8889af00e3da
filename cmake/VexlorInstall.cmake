# What `cmake --install` puts where, and the Debian package that `cpack -G DEB` makes of it. The
# installed program finds its issue from its own folder (share/vexlor beside bin/), so any
# prefix works.

install(TARGETS vexlor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/content/vexlor.dat DESTINATION ${CMAKE_INSTALL_DATADIR}/vexlor)

# The manual page carries the project's version. It is installed compressed, as man reads it and
# Debian's policy asks; -n leaves the file's name and time out of the gzip header, so that the
# same page makes the same bytes.
configure_file(${PROJECT_SOURCE_DIR}/data/vexlor.6.in ${PROJECT_BINARY_DIR}/vexlor.6 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/changelog ${PROJECT_BINARY_DIR}/changelog COPYONLY)
foreach(compressed vexlor.6 changelog)
  execute_process(COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/${compressed} RESULT_VARIABLE gzipped)
  if(NOT gzipped EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${PROJECT_BINARY_DIR}/${compressed}")
  endif()
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/vexlor.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

install(FILES ${PROJECT_SOURCE_DIR}/data/vexlor.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The user's documentation: the README, the licence, and the changelog and copyright file as a
# Debian package carries them (the copyright file also names the sound engine's licence).
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  ${PROJECT_SOURCE_DIR}/data/copyright ${PROJECT_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The icons are drawn during the build, one PNG per size. Each goes to the icon theme's folder
# named after its size in pixels as its PNG header gives it, so a folder always matches its
# picture; a size the build did not draw is left out.
set(VEXLOR_ICONS)
foreach(size 16 32 48 64 128 256)
  list(APPEND VEXLOR_ICONS ${PROJECT_BINARY_DIR}/icons/vexlor-${size}.png)
endforeach()
list(APPEND VEXLOR_ICONS ${PROJECT_BINARY_DIR}/vexlor.png)
set(VEXLOR_ICON_THEME ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
string(CONFIGURE [[
  foreach(icon @VEXLOR_ICONS@)
    if(NOT EXISTS "${icon}")
      continue()
    endif()
    file(READ "${icon}" header OFFSET 16 LIMIT 8 HEX)
    string(SUBSTRING "${header}" 0 8 width)
    string(SUBSTRING "${header}" 8 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/@VEXLOR_ICON_THEME@/${width}x${height}/apps"
      TYPE FILE RENAME vexlor.png FILES "${icon}")
  endforeach()
]] VEXLOR_INSTALL_ICONS @ONLY)
install(CODE "${VEXLOR_INSTALL_ICONS}")
# A scalable icon, where the build draws one.
install(FILES ${PROJECT_BINARY_DIR}/icons/vexlor.svg OPTIONAL
  DESTINATION ${VEXLOR_ICON_THEME}/scalable/apps)

# `cmake --install build/dev --strip` installs the program stripped; the package always strips
# it (CPACK_STRIP_FILES). In the Debian package the program lives in /usr/games, as its section
# asks; it finds its issue from there all the same (../share/vexlor). Its desktop entry names it
# by that path, as /usr/games is on an ordinary user's PATH but not on every session's.
set(VEXLOR_PACKAGE_PREFIX /usr)
string(CONFIGURE [[
  if(VEXLOR_DEBIAN_PACKAGE)
    set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    file(MAKE_DIRECTORY "${root}/games")
    file(RENAME "${root}/@CMAKE_INSTALL_BINDIR@/vexlor" "${root}/games/vexlor")
    file(GLOB left "${root}/@CMAKE_INSTALL_BINDIR@/*")
    if(NOT left)
      file(REMOVE_RECURSE "${root}/@CMAKE_INSTALL_BINDIR@")
    endif()
    set(desktop "${root}/@CMAKE_INSTALL_DATADIR@/applications/vexlor.desktop")
    file(READ "${desktop}" entry)
    string(REPLACE "\nExec=vexlor " "\nExec=@VEXLOR_PACKAGE_PREFIX@/games/vexlor " entry "${entry}")
    file(WRITE "${desktop}" "${entry}")
  endif()
]] VEXLOR_INSTALL_GAMES @ONLY)
install(CODE "${VEXLOR_INSTALL_GAMES}")

# The Debian package, made by scripts/package and checked by lintian in the install tests. Its
# Depends are worked out from the libraries the program links (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexlor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the vexlor developers")
# A project address, not a person's; .invalid is a name that never leads to a host.
set(CPACK_PACKAGE_CONTACT "the vexlor developers <developers@vexlor.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reader of issue #3 of the vexlor text-mode disk magazine")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "vexlor shows issue #3 of vexlor, a text-mode disk magazine of 1997, as its"
  "readers saw it: an intro screen, a rotating menu, page and article viewers"
  "with colour-coded text, palette fades and FM music, on an exact model of an"
  "80 x 25 VGA text screen, in a terminal or in a VGA window. The issue comes"
  "with it: vexlor --bundled reads it from any folder.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX ${VEXLOR_PACKAGE_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_CUSTOM_INSTALL_VARIABLES VEXLOR_DEBIAN_PACKAGE=ON)
include(CPack)
