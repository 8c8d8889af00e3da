# What `cmake --install` puts where, and the Debian package that `cpack -G DEB` makes of it. The
# installed program finds its issue from its own folder (share/vexlor beside bin/), so any
# prefix works.

install(TARGETS vexlor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/content/vexlor.dat DESTINATION ${CMAKE_INSTALL_DATADIR}/vexlor)

# The manual page carries the project's version.
configure_file(${PROJECT_SOURCE_DIR}/data/vexlor.6.in ${PROJECT_BINARY_DIR}/vexlor.6 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vexlor.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

install(FILES ${PROJECT_SOURCE_DIR}/data/vexlor.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The icon is drawn during the build; its folder in the icon theme is named after its size in
# pixels, read from the PNG header when it is installed.
if(TARGET vexlor_icon)
  set(VEXLOR_ICON ${PROJECT_BINARY_DIR}/vexlor.png)
  set(VEXLOR_ICON_THEME ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  string(CONFIGURE [[
    file(READ "@VEXLOR_ICON@" header OFFSET 16 LIMIT 8 HEX)
    string(SUBSTRING "${header}" 0 8 width)
    string(SUBSTRING "${header}" 8 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/@VEXLOR_ICON_THEME@/${width}x${height}/apps"
      TYPE FILE FILES "@VEXLOR_ICON@")
  ]] VEXLOR_INSTALL_ICON @ONLY)
  install(CODE "${VEXLOR_INSTALL_ICON}")
endif()

# The Debian package. Its Depends are worked out from the libraries the program links
# (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexlor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the vexlor developers")
set(CPACK_PACKAGE_CONTACT "the vexlor developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reader of issue #3 of the vexlor text-mode disk magazine")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "vexlor shows issue #3 of vexlor, a text-mode disk magazine of 1997, as its"
  "readers saw it: an intro screen, a rotating menu, page and article viewers"
  "with colour-coded text, palette fades and FM music, on an exact model of an"
  "80 x 25 VGA text screen, in a terminal or in a VGA window. The issue comes"
  "with it: vexlor --bundled reads it from any folder.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
