// The layers of the house: every include of the product's own headers points down or sideways
// within the rules below, never up. The whole source tree is read, so a new file, or a new
// folder, is checked the day it is added: a source file in a folder the table does not name, or
// an include of a header outside every folder of the table, fails as surely as a wrong include.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// What a folder may include besides itself.
const std::vector<std::string> kEveryLayer = {"*"};

struct Layer {
  std::string folder;               // relative to the source tree; "." is the top (main.cpp)
  std::vector<std::string> mayUse;  // folders its files may include from, besides its own
  bool planned = false;             // named ahead of its arrival; it must not exist yet
};

// Every folder of the tree that holds C++ sources, and what each may include. A file belongs to
// the longest folder of the table that holds it.
const std::vector<Layer>& Layers() {
  static const std::vector<Layer> layers = {
      {"machine", {}},
      // The magazine's subsystems, each over those below it: the shell runs them all, the issue
      // hands its sections to the viewers of the display, the display fades with the palette.
      {"magazine/palette", {"machine"}},
      {"magazine/display", {"magazine/palette", "machine"}},
      {"magazine/issue", {"magazine/display", "machine"}},
      {"magazine/music", {"machine"}},
      {"magazine/shell",
       {"magazine/issue", "magazine/display", "magazine/palette", "magazine/music", "machine"}},
      {"audio", {"machine"}},
      // What the front ends share; none of them uses another.
      {"frontends/common", {"machine"}},
      {"frontends/vga", {"machine"}},
      {"frontends/terminal", {"frontends/common", "frontends/vga", "machine"}},
      {"frontends/window", {"frontends/common", "frontends/vga", "machine"}},
      {"frontends/web", {"frontends/common", "frontends/vga", "machine"}},
      // The program without a person, for the tools and the tests.
      {"headless", {"frontends/vga", "machine"}},
      {"testing", {"headless", "machine", "magazine"}},
      {"app", {"machine", "magazine"}},
      {".",
       {"app", "audio", "frontends/terminal", "frontends/window", "frontends/web", "machine",
        "magazine"}},
      // The tools are built without the test libraries: they may share a measuring header with
      // the tests, but not the test support.
      {"tools", {"headless", "frontends/vga", "audio", "magazine", "machine", "tests"}},
      {"tests", kEveryLayer},
      {"bench", kEveryLayer},
      {"fuzz", kEveryLayer},
  };
  return layers;
}

bool Within(const std::string& path, const std::string& folder) {
  return folder == "." || folder == "*" || path.rfind(folder + "/", 0) == 0;
}

// The layer of a file or header: the longest folder of the table that holds it; the top for a
// file at the top of the tree.
const Layer* LayerOf(const std::string& path) {
  const Layer* found = nullptr;
  for (const Layer& layer : Layers()) {
    if (layer.folder == ".") {
      if (path.find('/') == std::string::npos && found == nullptr) found = &layer;
      continue;
    }
    if (Within(path, layer.folder) &&
        (found == nullptr || found->folder == "." || layer.folder.size() > found->folder.size()))
      found = &layer;
  }
  return found;
}

// "file: ..." for a file outside every layer and for each quoted include that its layer may not
// use or that lies outside every layer. Headers in <...> are the system's and pass.
std::vector<std::string> Violations(const std::string& path, const std::string& text) {
  std::vector<std::string> found;
  const Layer* layer = LayerOf(path);
  if (layer == nullptr) {
    found.push_back(path + ": lies in no folder of the layers' table");
    return found;
  }
  static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    std::smatch match;
    if (!std::regex_search(line, match, include)) continue;
    const std::string header = match[1];
    const Layer* target = header.find('/') == std::string::npos ? nullptr : LayerOf(header);
    if (target == nullptr) {
      found.push_back(std::string(path)
                          .append(": includes ")
                          .append(header)
                          .append(", in no folder of the layers' table"));
      continue;
    }
    const bool allowed = target == layer || std::any_of(layer->mayUse.begin(), layer->mayUse.end(),
                                                        [&](const std::string& folder) {
                                                          return Within(header, folder);
                                                        });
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
      // A folder still to come is a layer already, and one the tree has never heard of fails.
      {"machine/console.cpp", "#include \"frontends/web/web_host.h\"\n", 1},
      {"machine/console.cpp", "#include \"gadgets/gadget.h\"\n", 1},
      {"machine/console.cpp", "#include \"console_extra.h\"\n", 1},
      {"gadgets/gadget.cpp", "#include \"machine/console.h\"\n", 1},
      {"frontends/sound/beeper.cpp", "#include \"machine/console.h\"\n", 1},
      {"magazine/shell/menu.cpp", "#include \"frontends/terminal/frame_writer.h\"\n", 1},
      // Inside the magazine: down the order passes, up it fails.
      {"magazine/shell/menu.cpp",
       "#include \"magazine/issue/sections.h\"\n#include \"magazine/music/songs.h\"\n", 0},
      {"magazine/issue/sections.cpp", "#include \"magazine/display/page_viewer.h\"\n", 0},
      {"magazine/display/page_viewer.cpp", "#include \"magazine/issue/sections.h\"\n", 1},
      {"magazine/display/page_viewer.cpp", "#include \"magazine/shell/menu.h\"\n", 1},
      {"magazine/palette/fades.cpp", "#include \"magazine/display/coded_text.h\"\n", 1},
      {"magazine/music/songs.cpp", "#include \"magazine/palette/fades.h\"\n", 1},
      {"audio/audio_out.cpp", "#include \"magazine/music/songs.h\"\n#include \"machine/host.h\"\n",
       1},
      // The front ends share vga/ and common/, and nothing of each other.
      {"frontends/window/window_host.cpp",
       "#include \"frontends/vga/vga_raster.h\"\n#include \"frontends/common/clock.h\"\n", 0},
      {"frontends/web/web_host.cpp", "#include \"frontends/vga/vga_raster.h\"\n", 0},
      {"frontends/terminal/terminal_host.cpp", "#include \"audio/audio_out.h\"\n", 1},
      {"frontends/window/window_host.cpp", "#include \"frontends/terminal/key_decoder.h\"\n", 1},
      {"frontends/web/web_host.cpp", "#include \"frontends/window/window_keys.h\"\n", 1},
      {"frontends/vga/vga_raster.cpp", "#include \"frontends/common/clock.h\"\n", 1},
      {"frontends/common/clock.cpp", "#include \"frontends/terminal/terminal_modes.h\"\n", 1},
      // What the product's tools run on is no test support.
      {"headless/script_host.cpp", "#include \"testing/test_support.h\"\n", 1},
      {"tools/icon.cpp", "#include \"headless/script_host.h\"\n", 0},
      {"tools/icon.cpp", "#include \"testing/magazine_fixture.h\"\n", 1},
      {"tools/music_hashes.cpp", "#include \"tests/music_output_hash.h\"\n", 0},
      {"testing/magazine_fixture.h",
       "#include \"magazine/issue/sections.h\"\n#include \"headless/script_host.h\"\n", 0},
      {"main.cpp", "#include \"audio/audio_out.h\"\n#include \"magazine/shell/magazine.h\"\n", 0},
      {"main.cpp", "#include \"testing/test_support.h\"\n", 1},
      {"tests/unit/menu_test.cpp",
       "#include \"testing/test_support.h\"\n#include \"app/options.h\"\n", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Violations(c.path, c.text).size(), c.violations) << c.path << "\n" << c.text;
}

// No folder reaches itself through what the folders it may use may use in turn.
TEST(Layers, TheTableHasNoCircle) {
  std::map<std::string, std::vector<std::string>> uses;
  for (const Layer& layer : Layers()) {
    if (layer.mayUse == kEveryLayer) continue;
    for (const std::string& folder : layer.mayUse) {
      for (const Layer& other : Layers()) {
        const bool used = other.folder == folder || Within(other.folder, folder);
        if (other.folder != layer.folder && other.folder != "." && used)
          uses[layer.folder].push_back(other.folder);
      }
    }
  }
  for (const Layer& start : Layers()) {
    std::set<std::string> seen;
    std::vector<std::string> next = uses[start.folder];
    while (!next.empty()) {
      const std::string folder = next.back();
      next.pop_back();
      ASSERT_NE(folder, start.folder) << start.folder << " reaches itself";
      if (!seen.insert(folder).second) continue;
      next.insert(next.end(), uses[folder].begin(), uses[folder].end());
    }
  }
}

bool IsSource(const std::filesystem::path& path) {
  const std::string extension = path.extension().string();
  return extension == ".h" || extension == ".cpp" || extension == ".inc";
}

TEST(Layers, NoFileOfTheTreeIncludesAgainstTheLayers) {
  const std::filesystem::path root = VEXLOR_SOURCE_DIR;
  std::vector<std::string> found;
  int filesChecked = 0;
  auto entry = std::filesystem::recursive_directory_iterator(root);
  for (; entry != std::filesystem::recursive_directory_iterator(); ++entry) {
    const std::filesystem::path& path = entry->path();
    // Build trees (generated sources) and hidden folders (git's) are no part of the sources.
    if (entry->is_directory() && (path.filename().string().front() == '.' ||
                                  std::filesystem::exists(path / "CMakeCache.txt"))) {
      entry.disable_recursion_pending();
      continue;
    }
    if (!entry->is_regular_file() || !IsSource(path)) continue;
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::vector<std::string> more =
        Violations(std::filesystem::relative(path, root).generic_string(), text);
    found.insert(found.end(), more.begin(), more.end());
    ++filesChecked;
  }
  EXPECT_GT(filesChecked, 100);

  std::string report;
  for (const std::string& violation : found) report += violation + "\n";
  EXPECT_TRUE(report.empty()) << report;
}

// Every folder of the table is in the tree, but the ones still to come, which are not yet.
TEST(Layers, TheTableNamesTheTreesFolders) {
  const std::filesystem::path root = VEXLOR_SOURCE_DIR;
  for (const Layer& layer : Layers()) {
    if (layer.folder == ".") continue;
    EXPECT_EQ(std::filesystem::is_directory(root / layer.folder), !layer.planned)
        << layer.folder
        << (layer.planned ? " has arrived: it is planned no longer"
                          : " is in the layers' table but not in the tree");
  }
}

}  // namespace
