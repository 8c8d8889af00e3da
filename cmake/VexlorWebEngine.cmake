# The sound engine for the page's worklet, from Debian's adplug and libbinio sources (unpacked
# under VEXLOR_ENGINE_SOURCES): AdPlug's HSC player, its Nuked OPL3 and the parts of libbinio
# it reads through.
enable_language(C)
set(VEXLOR_ENGINE_SOURCES "" CACHE PATH "Where Debian's adplug-* and libbinio-* sources are unpacked")
file(GLOB adplug_dir LIST_DIRECTORIES true ${VEXLOR_ENGINE_SOURCES}/adplug-*)
file(GLOB binio_dir LIST_DIRECTORIES true ${VEXLOR_ENGINE_SOURCES}/libbinio-*)
list(FILTER adplug_dir EXCLUDE REGEX "\\.(dsc|xz|gz)$")
list(FILTER binio_dir EXCLUDE REGEX "\\.(dsc|xz|gz)$")
if(NOT adplug_dir OR NOT binio_dir)
  message(FATAL_ERROR "No adplug and libbinio sources under '${VEXLOR_ENGINE_SOURCES}'")
endif()
set(engine_include ${CMAKE_CURRENT_BINARY_DIR}/engine-include)
set(ENABLE_STRING 1)
set(ENABLE_IOSTREAM 0)
set(ISO_STDLIB 1)
set(WITH_MATH 1)
set(TYPE_INT "long long")
set(TYPE_FLOAT "long double")
configure_file(${binio_dir}/src/binio.h.in ${engine_include}/binio.h @ONLY)
file(GLOB adplug_headers ${adplug_dir}/src/*.h)
file(COPY ${adplug_headers} DESTINATION ${engine_include}/adplug)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/adplug_database.cpp
  "#include \"adplug.h\"\nCAdPlugDatabase *CAdPlug::database = 0;\n")
add_library(vexlor_sound_engine STATIC
  ${adplug_dir}/src/hsc.cpp
  ${adplug_dir}/src/player.cpp
  ${adplug_dir}/src/fprovide.cpp
  ${adplug_dir}/src/nemuopl.cpp
  ${adplug_dir}/src/nukedopl.c
  ${adplug_dir}/src/debug.c
  ${binio_dir}/src/binio.cpp
  ${binio_dir}/src/binstr.cpp
  ${binio_dir}/src/binfile.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/adplug_database.cpp)
target_include_directories(vexlor_sound_engine SYSTEM PUBLIC ${engine_include} ${engine_include}/adplug
  ${binio_dir}/src)
target_compile_options(vexlor_sound_engine PRIVATE -O3 -w)
target_compile_definitions(vexlor_sound_engine PRIVATE stricmp=strcasecmp)
# The engine's code is of its own time: C++14.
set_target_properties(vexlor_sound_engine PROPERTIES CXX_STANDARD 14)
