# The browser's site in a native build: its tests (tests/web), and its install under
# share/vexlor/web when scripts/web has built it (into build/web/site, or the build's own web/site
# that the tests make).
if(BUILD_TESTING AND TARGET vexlor_testing)
  add_subdirectory(tests/web)
endif()

set(VEXLOR_WEB_SITE "" CACHE PATH "The built site to install under share/vexlor/web (default: the first of <build>/web/site and build/web/site that holds one)")
string(CONFIGURE [[
  set(site "@VEXLOR_WEB_SITE@")
  if(NOT site)
    foreach(candidate "@PROJECT_BINARY_DIR@/web/site" "@PROJECT_SOURCE_DIR@/build/web/site")
      if(EXISTS "${candidate}/index.html" AND EXISTS "${candidate}/vexlor.wasm")
        set(site "${candidate}")
        break()
      endif()
    endforeach()
  endif()
  if(site)
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_DATADIR@/vexlor/web"
      TYPE FILE FILES
        "${site}/index.html" "${site}/page.js" "${site}/sound-worklet.js" "${site}/vexlor.css"
        "${site}/vexlor.js" "${site}/vexlor.wasm" "${site}/sound.wasm")
  else()
    message(STATUS "The browser's site is not built (scripts/web builds it): not installed")
  endif()
]] VEXLOR_INSTALL_WEB @ONLY)
install(CODE "${VEXLOR_INSTALL_WEB}")
