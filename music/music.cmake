# Background music: five songs compiled from music/songs/*.song into images embedded in the
# program, played by AdPlug's HSC player on its emulated OPL3 chip and heard through SDL2.
# Included by the top-level CMakeLists.txt after vexlor_core is defined.

find_package(PkgConfig REQUIRED)
pkg_check_modules(ADPLUG REQUIRED IMPORTED_TARGET adplug)  # brings libbinio with it
find_package(SDL2 REQUIRED)
target_link_libraries(vexlor_core PUBLIC PkgConfig::ADPLUG SDL2::SDL2)

# The song compiler runs on the build machine, during the build.
add_executable(vexlor_songc ${CMAKE_CURRENT_LIST_DIR}/songs/song_compiler.cpp)
target_compile_features(vexlor_songc PRIVATE cxx_std_20)

# The order here gives kSong0 ... kSong4.
set(VEXLOR_SONG_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/songs/song0.song
  ${CMAKE_CURRENT_LIST_DIR}/songs/song1.song
  ${CMAKE_CURRENT_LIST_DIR}/songs/song2.song
  ${CMAKE_CURRENT_LIST_DIR}/songs/song3.song
  ${CMAKE_CURRENT_LIST_DIR}/songs/song4.song)
set(VEXLOR_SONG_IMAGES ${CMAKE_CURRENT_BINARY_DIR}/generated/music/song_images.cpp)
add_custom_command(
  OUTPUT ${VEXLOR_SONG_IMAGES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated/music
  COMMAND vexlor_songc --cpp ${VEXLOR_SONG_IMAGES} ${VEXLOR_SONG_SOURCES}
  DEPENDS vexlor_songc ${VEXLOR_SONG_SOURCES}
  COMMENT "Compiling the background songs"
  VERBATIM)
target_sources(vexlor_core PRIVATE ${VEXLOR_SONG_IMAGES})
