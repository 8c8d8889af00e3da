# The browser's build (configured with Debian's emscripten, by scripts/web): the machine, the
# magazine and the web front end, and the sound engine for the page's worklet. Nothing of the
# host's libraries is looked for; the tools that run during the build run under node (the song
# compiler) or come from a native build (the font maker, VEXLOR_HOST_MAKE_FONT).
set(ENV{PKG_CONFIG_LIBDIR} "")
set(ENV{PKG_CONFIG_PATH} "")
# node 20's own fetch keeps wasm under node from loading its file.
find_program(VEXLOR_NODE NAMES nodejs node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VEXLOR_NODE};--no-experimental-fetch)

add_subdirectory(machine)
add_subdirectory(magazine)
# The song compiler reads and writes the build's files where they are.
target_link_options(vexlor_songc PRIVATE -sNODERAWFS=1)
set_target_properties(vexlor_songc PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_CROSSCOMPILING_EMULATOR}")
add_subdirectory(frontends/web)
