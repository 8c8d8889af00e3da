// Builds of some layers, configured afresh from the source tree: without the audio, the front
// ends, the tests and the tools the project needs none of SDL2, zlib, tinfo or GoogleTest, and a
// cross build never takes the build machine's pkg-config files nor runs a program it builds.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/temp_folder.h"
#include "testing/test_support.h"

namespace vexlor {
namespace {

using testing::Ran;
using testing::RunCommand;

constexpr const char* kNoLayers =
    " -DVEXLOR_BUILD_AUDIO=OFF -DVEXLOR_BUILD_TERMINAL=OFF -DVEXLOR_BUILD_WINDOW=OFF"
    " -DVEXLOR_BUILD_TESTS=OFF -DVEXLOR_BUILD_TOOLS=OFF";
// The libraries a build of the machine and the magazine must not look for: asked for, they fail.
constexpr const char* kNoLibraries =
    " -DCMAKE_DISABLE_FIND_PACKAGE_SDL2=ON -DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=ON"
    " -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON";

TEST(BuildLayers, EachSwitchTakesItsLayersNeedsAway) {
  struct Case {
    const char* what;
    std::string options;
    int status;
    const char* saying;  // part of the output, or nothing to look for
  };
  const std::string cross = " -DCMAKE_SYSTEM_NAME=Linux";
  const Case cases[] = {
      {"the machine and the magazine alone", std::string(kNoLayers) + kNoLibraries, 0, nullptr},
      {"the VGA raster alone, its font made here",
       std::string(kNoLayers) + " -DVEXLOR_BUILD_VGA=ON" +
           " -DCMAKE_DISABLE_FIND_PACKAGE_SDL2=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON",
       0, nullptr},
      {"a cross build with the terminal: the build machine's tinfo is not taken",
       std::string(kNoLayers) + cross + " -DVEXLOR_BUILD_TERMINAL=ON", 1, "'tinfo'"},
      {"a cross build of the VGA raster with no font given",
       std::string(kNoLayers) + cross + " -DVEXLOR_BUILD_VGA=ON", 1, "VEXLOR_VGA_FONT_SOURCE"},
      {"the tests without the layers they test", std::string(" -DVEXLOR_BUILD_AUDIO=OFF"), 1,
       "The tests cover every layer"},
  };
  for (const Case& c : cases) {
    const testing::TempFolder build;
    const Ran ran = RunCommand(std::string(VEXLOR_CMAKE) + " -S '" VEXLOR_SOURCE_DIR "' -B '" +
                               build.Path().string() + "'" + c.options);
    EXPECT_EQ(ran.status, c.status) << c.what << "\n" << ran.output;
    if (c.saying != nullptr) {
      EXPECT_NE(ran.output.find(c.saying), std::string::npos) << c.what << "\n" << ran.output;
    }
  }
}

}  // namespace
}  // namespace vexlor
