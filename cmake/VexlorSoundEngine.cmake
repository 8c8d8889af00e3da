# The sound engine: AdPlug's HSC player, the parts of AdPlug it needs, AdPlug's Nuked OPL3 and
# libbinio, compiled by the project from Debian's source packages `adplug` and `libbinio` with
# the project's own patches (audio/engine/*.patch), so that every front end, the browser's
# included, plays the same samples. Or Debian's libadplug binary: the same sound at a higher
# cost.
#
#   VEXLOR_SOUND_ENGINE   source (the default) or system
#   VEXLOR_ENGINE_CACHE   where the fetched source is kept, shared by every build folder
#                         (default: ${XDG_CACHE_HOME:-$HOME/.cache}/vexlor/engine-src)
#   VEXLOR_ENGINE_CLANG   compile the engine alone with clang where the build is gcc's (ON)
#   VEXLOR_ENGINE_APT_DIR the apt folder whose sources.list and sources.list.d/ the source
#                         entries are derived from (default /etc/apt; a test may point it
#                         elsewhere)
#
# The source is fetched with apt's ordinary source download (`apt-get source`, which checks
# every file against the signed index and has dpkg-source unpack it), through a private apt
# configuration whose deb-src entries are made from the machine's own deb entries: no mirror is
# named here. Nothing of it needs root. Where the source cannot be had, configuring says so in
# one line and the build uses Debian's libadplug.
#
# The fetch runs on the building machine whatever the target: a cross build (emscripten) calls
# vexlor_engine_source() and vexlor_add_engine() the same way.

# The engine's C files (Nuked OPL3 and AdPlug's logging stub) are compiled by the C compiler
# that goes with the C++ one, so that both take the same flags (the fuzzers' among them).
if(NOT DEFINED CMAKE_C_COMPILER AND "$ENV{CC}" STREQUAL "")
  get_filename_component(_vexlor_cxx_name "${CMAKE_CXX_COMPILER}" NAME)
  get_filename_component(_vexlor_cxx_dir "${CMAKE_CXX_COMPILER}" DIRECTORY)
  string(REGEX REPLACE "^clang\\+\\+" "clang" _vexlor_c_name "${_vexlor_cxx_name}")
  string(REGEX REPLACE "g\\+\\+" "gcc" _vexlor_c_name "${_vexlor_c_name}")
  if(NOT _vexlor_c_name STREQUAL _vexlor_cxx_name AND EXISTS "${_vexlor_cxx_dir}/${_vexlor_c_name}")
    set(CMAKE_C_COMPILER "${_vexlor_cxx_dir}/${_vexlor_c_name}")
  endif()
endif()
enable_language(C)

set(VEXLOR_SOUND_ENGINE "source" CACHE STRING
  "The sound engine: source (built from Debian's source packages) or system (Debian's libadplug)")
set_property(CACHE VEXLOR_SOUND_ENGINE PROPERTY STRINGS source system)

if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(_vexlor_engine_cache_default "$ENV{XDG_CACHE_HOME}/vexlor/engine-src")
elseif(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
  set(_vexlor_engine_cache_default "$ENV{HOME}/.cache/vexlor/engine-src")
else()
  set(_vexlor_engine_cache_default "${CMAKE_BINARY_DIR}/engine-src")
endif()
set(VEXLOR_ENGINE_CACHE "${_vexlor_engine_cache_default}" CACHE PATH
  "Where the sound engine's source is kept, shared by every build folder")
option(VEXLOR_ENGINE_CLANG "Compile the sound engine with clang where the build is gcc's (faster)" ON)
set(VEXLOR_ENGINE_APT_DIR "/etc/apt" CACHE PATH
  "The apt folder the engine's source entries are derived from")

# The versions the project's patches are written for and its exactness test was made with.
set(VEXLOR_ENGINE_ADPLUG_VERSION "2.3.3+dfsg-2")
set(VEXLOR_ENGINE_LIBBINIO_VERSION "1.5+dfsg-0.1")

set(VEXLOR_ENGINE_PATCHES_DIR "${CMAKE_CURRENT_LIST_DIR}/../audio/engine")
get_filename_component(VEXLOR_ENGINE_PATCHES_DIR "${VEXLOR_ENGINE_PATCHES_DIR}" ABSOLUTE)

# Writes into apt_dir/sources.list.d one deb-src entry for every deb entry of the machine's
# sources (deb822 .sources files and one-line .list files alike). Sets found_var to whether any
# entry came out.
function(_vexlor_derive_source_entries apt_dir found_var)
  set(found FALSE)
  set(inputs)
  if(EXISTS "${VEXLOR_ENGINE_APT_DIR}/sources.list")
    list(APPEND inputs "${VEXLOR_ENGINE_APT_DIR}/sources.list")
  endif()
  file(GLOB parts LIST_DIRECTORIES FALSE
    "${VEXLOR_ENGINE_APT_DIR}/sources.list.d/*.list"
    "${VEXLOR_ENGINE_APT_DIR}/sources.list.d/*.sources")
  list(SORT parts)
  list(APPEND inputs ${parts})
  set(index 0)
  foreach(input IN LISTS inputs)
    math(EXPR index "${index} + 1")
    get_filename_component(name "${input}" NAME)
    file(READ "${input}" text)
    if(name MATCHES "\\.sources$")
      # deb822 stanzas: every type (deb, deb-src or both) becomes deb-src.
      string(REGEX REPLACE "(^|\n)Types:[^\n]*" "\\1Types: deb-src" output "${text}")
      if(output MATCHES "(^|\n)Types: deb-src")
        set(found TRUE)
      endif()
    else()
      # One-line entries: `deb [options] uri suite components` becomes `deb-src ...`; the rest
      # of the file (comments, source entries already there) is left out.
      string(REGEX MATCHALL "(^|\n)[ \t]*deb[ \t][^\n]*" entries "${text}")
      set(output "")
      foreach(entry IN LISTS entries)
        string(REGEX REPLACE "^\n?[ \t]*deb[ \t]" "deb-src " entry "${entry}")
        string(APPEND output "${entry}\n")
        set(found TRUE)
      endforeach()
    endif()
    file(WRITE "${apt_dir}/sources.list.d/${index}-${name}" "${output}")
  endforeach()
  set(${found_var} ${found} PARENT_SCOPE)
endfunction()

# Sets out_var to the folder holding the unpacked source packages (adplug/ and libbinio/),
# fetching them into VEXLOR_ENGINE_CACHE first if they are not there yet; to "" when they
# cannot be had, with reason_var saying why.
function(vexlor_engine_source out_var reason_var)
  set(key "adplug_${VEXLOR_ENGINE_ADPLUG_VERSION}-libbinio_${VEXLOR_ENGINE_LIBBINIO_VERSION}")
  set(final "${VEXLOR_ENGINE_CACHE}/${key}")
  set(${out_var} "" PARENT_SCOPE)
  if(EXISTS "${final}/complete")
    set(${out_var} "${final}" PARENT_SCOPE)
    return()
  endif()

  file(MAKE_DIRECTORY "${VEXLOR_ENGINE_CACHE}")
  # One fetch at a time: builds configured side by side wait here and then find it done.
  file(LOCK "${VEXLOR_ENGINE_CACHE}/${key}.lock" GUARD FUNCTION TIMEOUT 1800 RESULT_VARIABLE locked)
  if(NOT locked EQUAL 0)
    set(${reason_var} "the cache ${VEXLOR_ENGINE_CACHE} could not be locked (${locked})" PARENT_SCOPE)
    return()
  endif()
  if(EXISTS "${final}/complete")
    set(${out_var} "${final}" PARENT_SCOPE)
    return()
  endif()

  find_program(VEXLOR_APT_GET apt-get)
  find_program(VEXLOR_DPKG_SOURCE dpkg-source)
  if(NOT VEXLOR_APT_GET OR NOT VEXLOR_DPKG_SOURCE)
    set(${reason_var} "apt-get or dpkg-source (dpkg-dev) is missing" PARENT_SCOPE)
    return()
  endif()

  set(work "${VEXLOR_ENGINE_CACHE}/${key}.fetching")
  file(REMOVE_RECURSE "${work}")
  set(apt "${work}/apt")
  file(MAKE_DIRECTORY "${apt}/sources.list.d" "${apt}/lists/partial" "${apt}/cache/archives/partial"
    "${work}/unpacked")
  _vexlor_derive_source_entries("${apt}" found)
  if(NOT found)
    set(${reason_var} "${VEXLOR_ENGINE_APT_DIR} names no deb entries to derive source entries from"
      PARENT_SCOPE)
    file(REMOVE_RECURSE "${work}")
    return()
  endif()
  # Only the source entries, the lists and the downloads are apt's own here; the keyrings and
  # the installed packages' status are the machine's.
  file(WRITE "${apt}/apt.conf"
    "Dir::Etc::SourceList \"/dev/null\";\n"
    "Dir::Etc::SourceParts \"${apt}/sources.list.d\";\n"
    "Dir::State::Lists \"${apt}/lists\";\n"
    "Dir::Cache \"${apt}/cache\";\n"
    "Dir::State::status \"/var/lib/dpkg/status\";\n"
    "Acquire::Retries \"1\";\n"
    "Acquire::http::Timeout \"20\";\n"
    "Acquire::https::Timeout \"20\";\n")
  set(log "${VEXLOR_ENGINE_CACHE}/${key}.log")
  file(WRITE "${log}" "")
  foreach(step "update" "source")
    if(step STREQUAL "update")
      set(command "${VEXLOR_APT_GET}" update)
    else()
      set(command "${VEXLOR_APT_GET}" source
        "adplug=${VEXLOR_ENGINE_ADPLUG_VERSION}" "libbinio=${VEXLOR_ENGINE_LIBBINIO_VERSION}")
    endif()
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -E env "APT_CONFIG=${apt}/apt.conf" ${command}
      WORKING_DIRECTORY "${work}/unpacked"
      RESULT_VARIABLE status
      OUTPUT_VARIABLE output ERROR_VARIABLE output
      TIMEOUT 600)
    string(JOIN " " shown ${command})
    file(APPEND "${log}" "$ ${shown}\n${output}\n")
    # An unreachable mirror fails only the second step: apt-get update warns and goes on.
    if(NOT status EQUAL 0 AND step STREQUAL "update")
      set(${reason_var} "apt-get update failed (${log})" PARENT_SCOPE)
      file(REMOVE_RECURSE "${work}")
      return()
    elseif(NOT status EQUAL 0)
      set(${reason_var} "no source entry reachable offers adplug ${VEXLOR_ENGINE_ADPLUG_VERSION} and libbinio ${VEXLOR_ENGINE_LIBBINIO_VERSION} (${log})" PARENT_SCOPE)
      file(REMOVE_RECURSE "${work}")
      return()
    endif()
  endforeach()

  string(REGEX REPLACE "-[^-]*$" "" adplug_upstream "${VEXLOR_ENGINE_ADPLUG_VERSION}")
  string(REGEX REPLACE "-[^-]*$" "" libbinio_upstream "${VEXLOR_ENGINE_LIBBINIO_VERSION}")
  set(adplug_dir "${work}/unpacked/adplug-${adplug_upstream}")
  set(libbinio_dir "${work}/unpacked/libbinio-${libbinio_upstream}")
  if(NOT EXISTS "${adplug_dir}/src/nukedopl.c" OR NOT EXISTS "${libbinio_dir}/src/binio.h.in")
    set(${reason_var} "apt-get source unpacked no adplug or libbinio (${log})" PARENT_SCOPE)
    file(REMOVE_RECURSE "${work}")
    return()
  endif()
  file(MAKE_DIRECTORY "${work}/ready")
  file(RENAME "${adplug_dir}" "${work}/ready/adplug")
  file(RENAME "${libbinio_dir}" "${work}/ready/libbinio")
  file(GLOB dscs "${work}/unpacked/*.dsc")
  file(COPY ${dscs} DESTINATION "${work}/ready")
  file(WRITE "${work}/ready/complete"
    "adplug ${VEXLOR_ENGINE_ADPLUG_VERSION}\nlibbinio ${VEXLOR_ENGINE_LIBBINIO_VERSION}\n")
  file(REMOVE_RECURSE "${final}")
  file(RENAME "${work}/ready" "${final}")
  file(REMOVE_RECURSE "${work}")
  set(${out_var} "${final}" PARENT_SCOPE)
endfunction()

# Adds the static library target, built from the source packages under source_dir (as
# vexlor_engine_source gives it): copied into the build folder, patched there, and compiled
# with -O3 and without the project's warnings. Its users include <adplug/hsc.h>,
# <adplug/nemuopl.h>, <binstr.h> and so on, as with Debian's libadplug-dev.
function(vexlor_add_engine target source_dir)
  set(work "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(adplug_files
    adplug.h database.h debug.c debug.h fprovide.cpp fprovide.h hsc.cpp hsc.h nemuopl.cpp
    nemuopl.h nukedopl.c nukedopl.h opl.h player.cpp player.h players.h silentopl.h)
  set(libbinio_files binfile.cpp binfile.h binio.cpp binstr.cpp binstr.h)
  file(GLOB patches "${VEXLOR_ENGINE_PATCHES_DIR}/*.patch")
  list(SORT patches)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches})

  # The copy is made anew whenever the source or a patch changed.
  set(fingerprint "${source_dir}")
  foreach(patch IN LISTS patches)
    file(SHA256 "${patch}" digest)
    string(APPEND fingerprint "\n${patch} ${digest}")
  endforeach()
  set(stamp "${work}/patched")
  set(previous "")
  if(EXISTS "${stamp}")
    file(READ "${stamp}" previous)
  endif()
  if(NOT previous STREQUAL fingerprint)
    file(REMOVE_RECURSE "${work}")
    foreach(file IN LISTS adplug_files)
      file(COPY "${source_dir}/adplug/src/${file}" DESTINATION "${work}/include/adplug")
    endforeach()
    foreach(file IN LISTS libbinio_files)
      file(COPY "${source_dir}/libbinio/src/${file}" DESTINATION "${work}/binio")
    endforeach()
    # libbinio as Debian's package configures it.
    set(ENABLE_STRING 1)
    set(ENABLE_IOSTREAM 1)
    set(ISO_STDLIB 1)
    set(WITH_MATH 1)
    set(TYPE_INT "long long")
    set(TYPE_FLOAT "long double")
    configure_file("${source_dir}/libbinio/src/binio.h.in" "${work}/binio/binio.h" @ONLY)
    find_program(VEXLOR_PATCH patch REQUIRED)
    foreach(patch IN LISTS patches)
      # The patches name AdPlug's files as a/src/<file>.
      execute_process(
        COMMAND "${VEXLOR_PATCH}" --batch --forward --quiet -p2 -i "${patch}"
        WORKING_DIRECTORY "${work}/include/adplug"
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "The engine's patch ${patch} does not apply:\n${output}")
      endif()
    endforeach()
    # The players' list and the song database are not built: the HSC player only needs the
    # database pointer every player holds, which stays empty.
    file(WRITE "${work}/database_pointer.cpp"
      "#include \"adplug.h\"\nCAdPlugDatabase *CAdPlug::database = 0;\n")
    file(WRITE "${stamp}" "${fingerprint}")
  endif()

  set(sources "${work}/database_pointer.cpp")
  foreach(file IN LISTS adplug_files)
    if(file MATCHES "\\.(c|cpp)$")
      list(APPEND sources "${work}/include/adplug/${file}")
    endif()
  endforeach()
  foreach(file IN LISTS libbinio_files)
    if(file MATCHES "\\.cpp$")
      list(APPEND sources "${work}/binio/${file}")
    endif()
  endforeach()
  # Clang's code for Nuked OPL3 is about a quarter faster than gcc's (bench/engine_rounds.py
  # measured 0.63 to 0.80 of gcc's time, per song). Where the build is gcc's, native and not
  # sanitized (a sanitizer's runtime is the build compiler's own), the engine alone is compiled
  # by clang, into objects the build's library takes as they are.
  set(engine_compiler "")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_CROSSCOMPILING AND NOT VEXLOR_SANITIZE
     AND NOT VEXLOR_FUZZ AND VEXLOR_ENGINE_CLANG)
    find_program(VEXLOR_ENGINE_CLANGXX NAMES clang++ clang++-14)
    find_program(VEXLOR_ENGINE_CLANGC NAMES clang clang-14)
    if(VEXLOR_ENGINE_CLANGXX AND VEXLOR_ENGINE_CLANGC)
      set(engine_compiler clang)
    endif()
  endif()
  # Its caseless comparisons are the C library's strcasecmp, as AdPlug's own build has it.
  set(flags -O3 -w -Dstricmp=strcasecmp)
  if(engine_compiler STREQUAL "clang")
    file(GLOB headers "${work}/include/adplug/*.h" "${work}/binio/*.h")
    set(objects)
    foreach(source IN LISTS sources)
      get_filename_component(name "${source}" NAME)
      set(object "${work}/objects/${name}.o")
      if(source MATCHES "\\.c$")
        set(compile "${VEXLOR_ENGINE_CLANGC}" -std=gnu11)
      else()
        set(compile "${VEXLOR_ENGINE_CLANGXX}" -std=c++20 -Wno-register)
      endif()
      add_custom_command(OUTPUT "${object}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${work}/objects"
        COMMAND ${compile} ${flags} -fPIE -I "${work}/include" -I "${work}/include/adplug" -I "${work}/binio"
          -c "${source}" -o "${object}"
        DEPENDS "${source}" ${headers}
        COMMENT "Compiling the sound engine's ${name} with clang"
        VERBATIM)
      list(APPEND objects "${object}")
    endforeach()
    add_library(${target} STATIC ${objects})
    set_source_files_properties(${objects} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
    set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
    target_include_directories(${target} SYSTEM INTERFACE "${work}/include" "${work}/binio")
  else()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} SYSTEM PUBLIC "${work}/include" "${work}/binio"
      PRIVATE "${work}/include/adplug")
    # The engine is not the project's code: none of its warnings, and its own speed. libbinio's
    # `register` variables are an error to clang (emscripten's too) in C++17 and later.
    target_compile_options(${target} PRIVATE ${flags}
      $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:Clang>>:-Wno-register>)
    # Nor is it the house style's to check (scripts/lint's clang-tidy reads compile_commands.json).
    set_target_properties(${target} PROPERTIES EXPORT_COMPILE_COMMANDS OFF)
  endif()
  set(VEXLOR_ENGINE_COMPILED_BY "${engine_compiler}" PARENT_SCOPE)
endfunction()

# Defines the target `name` the audio links for its engine: the source engine where its source
# can be had, else an interface to Debian's libadplug. Sets VEXLOR_SOUND_ENGINE_USED (source or
# system) in the caller's scope.
function(vexlor_sound_engine name)
  set(used "${VEXLOR_SOUND_ENGINE}")
  if(NOT used MATCHES "^(source|system)$")
    message(FATAL_ERROR "VEXLOR_SOUND_ENGINE is source or system, not \"${used}\"")
  endif()
  if(used STREQUAL "source")
    vexlor_engine_source(source_dir reason)
    if(source_dir STREQUAL "")
      message(NOTICE "vexlor: the sound engine's source cannot be had: ${reason}; "
        "using Debian's libadplug instead")
      set(used system)
    endif()
  endif()
  if(used STREQUAL "source")
    vexlor_add_engine(${name} "${source_dir}")
    set(VEXLOR_ENGINE_SOURCE_DIR "${source_dir}" PARENT_SCOPE)
  else()
    pkg_check_modules(ADPLUG REQUIRED IMPORTED_TARGET adplug)  # brings libbinio with it
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE PkgConfig::ADPLUG)
  endif()
  set(VEXLOR_SOUND_ENGINE_USED "${used}" PARENT_SCOPE)
endfunction()
