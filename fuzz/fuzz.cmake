# libFuzzer targets for the parts that take outside bytes: the line reader with section
# extraction, the colour-code writer, the key decoder and the frame writer. Included from the
# top-level CMakeLists.txt when VEXLOR_FUZZ is on, after vexlor_core is defined.
#
#   cmake -S . -B /tmp/build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DVEXLOR_FUZZ=ON
#   cmake --build /tmp/build-fuzz --target fuzz-run      # each target for VEXLOR_FUZZ_SECONDS
#   ctest --test-dir /tmp/build-fuzz -R '^fuzz_'         # replays the seed corpora only
#
# The corpora in fuzz/corpus/<target>/ are seeds and regressions; a run adds what it finds to a
# working corpus in the build folder and leaves the source tree alone.

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(WARNING "VEXLOR_FUZZ needs clang (libFuzzer); no fuzz targets are built with ${CMAKE_CXX_COMPILER_ID}")
  return()
endif()

set(VEXLOR_FUZZ_SECONDS 60 CACHE STRING "How long fuzz-run runs each fuzz target")

# The library is instrumented for coverage; without a sanitizer build it also gets ASan and
# UBSan, which a finding needs to show itself.
target_compile_options(vexlor_core PUBLIC -fsanitize=fuzzer-no-link)
if(NOT VEXLOR_SANITIZE)
  target_compile_options(vexlor_core PUBLIC -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(vexlor_core PUBLIC -fsanitize=address,undefined)
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(VEXLOR_FUZZ_VTERM REQUIRED IMPORTED_TARGET vterm)

set(VEXLOR_FUZZ_TARGETS line_reader coded_text key_decoder frame_writer)
set(VEXLOR_FUZZ_ARTIFACTS ${CMAKE_CURRENT_BINARY_DIR}/fuzz-artifacts)
add_custom_target(fuzz-run COMMENT "Fuzzed each target for ${VEXLOR_FUZZ_SECONDS} s; findings in ${VEXLOR_FUZZ_ARTIFACTS}")
foreach(name IN LISTS VEXLOR_FUZZ_TARGETS)
  set(target fuzz_${name})
  set(seeds ${CMAKE_CURRENT_LIST_DIR}/corpus/${name})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/fuzz-corpus/${name})
  add_executable(${target} ${CMAKE_CURRENT_LIST_DIR}/${name}_fuzz.cpp)
  target_link_libraries(${target} PRIVATE vexlor_core)
  target_compile_features(${target} PRIVATE cxx_std_20)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  if(name STREQUAL "frame_writer")
    target_link_libraries(${target} PRIVATE PkgConfig::VEXLOR_FUZZ_VTERM)
  endif()
  # Replays the seeds and the inputs of past findings: a quick regression test.
  if(BUILD_TESTING)
    add_test(NAME ${target}_corpus COMMAND ${target} -runs=0 ${seeds})
  endif()
  # The targets run side by side (ninja -j); a finding stops only its own target.
  add_custom_target(fuzz-run-${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${work} ${VEXLOR_FUZZ_ARTIFACTS}
    COMMAND ${target} -max_total_time=${VEXLOR_FUZZ_SECONDS} -print_final_stats=1 -timeout=10 -rss_limit_mb=2048
            -artifact_prefix=${VEXLOR_FUZZ_ARTIFACTS}/${name}- ${work} ${seeds}
    DEPENDS ${target}
    VERBATIM)
  add_dependencies(fuzz-run fuzz-run-${name})
endforeach()
