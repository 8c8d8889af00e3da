// The layers of the house: every include of the product's own headers points down or sideways
// within the rules below, never up. The tree itself is read, so a new file is checked the day it
// is added.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Layer {
  std::string folder;               // the layer's folder, relative to the source tree
  std::vector<std::string> mayUse;  // folders its files may include from, itself among them
};

// The library folders and what each may include. Programs, tests, benchmarks, fuzzers and tools
// sit above every layer and may use them all.
const std::vector<Layer>& Layers() {
  static const std::vector<Layer> layers = {
      {"machine", {"machine"}},
      {"magazine", {"magazine", "machine"}},
      {"audio", {"audio", "machine"}},
      {"frontends/terminal", {"frontends/terminal", "machine"}},
      {"frontends/window", {"frontends/window", "machine"}},
      {"testing", {"testing", "machine", "magazine"}},
      {"app", {"app", "machine", "magazine"}},
  };
  return layers;
}

const Layer* LayerOf(const std::string& path) {
  for (const Layer& layer : Layers()) {
    if (path.rfind(layer.folder + "/", 0) == 0) return &layer;
  }
  return nullptr;
}

bool Within(const std::string& include, const std::string& folder) {
  return include.rfind(folder + "/", 0) == 0;
}

// "file: includes header", one for each include of a project header that the file's layer may
// not use. Headers from outside the project (<...>, or quoted names outside every layer) pass.
std::vector<std::string> Violations(const std::string& path, const std::string& text) {
  std::vector<std::string> found;
  const Layer* layer = LayerOf(path);
  if (layer == nullptr) return found;
  static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    std::smatch match;
    if (!std::regex_search(line, match, include)) continue;
    const std::string header = match[1];
    if (LayerOf(header) == nullptr) continue;
    const bool allowed =
        std::any_of(layer->mayUse.begin(), layer->mayUse.end(),
                    [&](const std::string& folder) { return Within(header, folder); });
    if (!allowed) found.push_back(std::string(path).append(": includes ").append(header));
  }
  return found;
}

TEST(Layers, CheckerCatchesAnIncludeAgainstTheLayers) {
  struct Case {
    const char* path;
    const char* text;
    std::size_t violations;
  };
  const Case cases[] = {
      {"machine/console.cpp", "#include \"machine/console.h\"\n#include <vector>\n", 0},
      {"machine/console.cpp",
       "#include \"machine/dac.h\"\n#include \"magazine/issue/sections.h\"\n", 1},
      {"machine/fm_card.h", "  #  include \"audio/audio_out.h\"\n", 1},
      {"magazine/shell/menu.cpp", "#include \"frontends/terminal/frame_writer.h\"\n", 1},
      {"audio/audio_out.cpp", "#include \"magazine/music/songs.h\"\n#include \"machine/host.h\"\n",
       1},
      {"frontends/terminal/terminal_host.cpp", "#include \"audio/audio_out.h\"\n", 1},
      {"frontends/window/window_host.cpp", "#include \"frontends/terminal/key_decoder.h\"\n", 1},
      {"testing/script_host.cpp",
       "#include \"magazine/issue/sections.h\"\n#include \"machine/dac.h\"\n", 0},
      {"main.cpp", "#include \"audio/audio_out.h\"\n#include \"magazine/shell/magazine.h\"\n", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Violations(c.path, c.text).size(), c.violations) << c.path << "\n" << c.text;
}

TEST(Layers, NoFileOfTheTreeIncludesAgainstTheLayers) {
  const std::filesystem::path root = VEXLOR_SOURCE_DIR;
  std::vector<std::string> found;
  int filesChecked = 0;
  for (const Layer& layer : Layers()) {
    if (!std::filesystem::exists(root / layer.folder)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / layer.folder)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      const std::vector<std::string> more =
          Violations(std::filesystem::relative(entry.path(), root).generic_string(), text);
      found.insert(found.end(), more.begin(), more.end());
      ++filesChecked;
    }
  }
  EXPECT_GT(filesChecked, 0);
  std::string report;
  for (const std::string& violation : found) report += violation + "\n";
  EXPECT_TRUE(found.empty()) << report;
}

}  // namespace
