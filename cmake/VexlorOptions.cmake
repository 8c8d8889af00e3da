# The build settings every target of the project shares. Warnings are the target's own
# (PRIVATE): a library's warnings never leak into what links it.

option(VEXLOR_WERROR "Treat compiler warnings as errors" OFF)
option(VEXLOR_CLANG_TIDY "Run clang-tidy with the project's .clang-tidy while compiling" OFF)

if(VEXLOR_CLANG_TIDY)
  find_program(VEXLOR_CLANG_TIDY_EXE NAMES clang-tidy clang-tidy-14 REQUIRED)
endif()

function(vexlor_set_options target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
  if(VEXLOR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(VEXLOR_CLANG_TIDY)
    set_target_properties(${target} PROPERTIES CXX_CLANG_TIDY "${VEXLOR_CLANG_TIDY_EXE}")
  endif()
endfunction()
