// The installed program: `cmake --install --strip` into a temporary prefix puts every file in its
// place, and the program there reads the issue installed beside it; the desktop entry and the
// manual page pass their tools; `cpack -G DEB` makes a package that lintian passes without an
// error or a warning, whose control fields name its libraries' packages and whose program,
// unpacked anywhere, reads the issue it brings.

#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "magazine/issue/sections.h"
#include "testing/magazine_fixture.h"
#include "testing/pty_harness.h"
#include "testing/test_support.h"

namespace vexlor {
namespace {

using testing::Ran;
using testing::RunCommand;

namespace fs = std::filesystem;
using testing::ExitStatus;
using testing::PtyOptions;
using testing::PtySession;
using testing::TempFolder;

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Whether the ELF file still carries a symbol table or debugging sections, which stripping takes
// out.
bool HasSymbols(const fs::path& program) {
  const Ran sections = RunCommand("readelf -S -W " + Quoted(program));
  EXPECT_EQ(sections.status, 0) << sections.output;
  return sections.output.find(".symtab") != std::string::npos ||
         sections.output.find(".debug_") != std::string::npos;
}

// The libraries the program asks the dynamic loader for.
std::string NeededLibraries(const fs::path& program) {
  std::string needed;
  const Ran dynamic = RunCommand("readelf -d -W " + Quoted(program));
  const std::regex entry(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
  for (std::sregex_iterator it(dynamic.output.begin(), dynamic.output.end(), entry), end; it != end;
       ++it) {
    needed += (*it)[1].str() + "\n";
  }
  return needed;
}

// The icons the build drew: each size it may draw, a scalable one, and the single icon of older
// builds.
std::vector<fs::path> BuiltIcons() {
  std::vector<fs::path> icons;
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    const fs::path icon =
        fs::path(VEXLOR_BUILD_DIR) / "icons" / ("vexlor-" + std::to_string(size) + ".png");
    if (fs::exists(icon)) icons.push_back(icon);
  }
  for (const fs::path& icon : {fs::path(VEXLOR_BUILD_DIR) / "icons/vexlor.svg",
                               fs::path(VEXLOR_BUILD_DIR) / "vexlor.png"}) {
    if (fs::exists(icon)) icons.push_back(icon);
  }
  return icons;
}

// The width and height of a PNG from its header, as "WxH".
std::string PngSize(const std::string& png) {
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return "not a PNG";
  const auto word = [&png](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i)
      value = value << 8 | static_cast<unsigned char>(png[i]);
    return value;
  };
  return std::to_string(word(16)) + "x" + std::to_string(word(20));
}

bool IsExecutable(const fs::path& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         (status.st_mode & S_IXOTH) != 0;
}

// The program at that path, started with --bundled from an empty folder, shows the intro of the
// issue beside it and quits.
void ReadsItsBundledIssue(const fs::path& program, std::string_view intro) {
  TempFolder work;
  TempFolder runtime;
  PtyOptions options;
  options.directory = work.Path().string();
  options.environment.emplace_back("XDG_RUNTIME_DIR", runtime.Path().string());
  PtySession session(program.string(), {"--bundled"}, options);
  ASSERT_TRUE(session.Started());
  EXPECT_TRUE(session.WaitForText(intro)) << session.Screen().Text();
  session.Send("xq");
  EXPECT_EQ(ExitStatus(session.WaitForExit()), 0);
  EXPECT_TRUE(fs::is_empty(work.Path()));
  EXPECT_TRUE(fs::is_empty(runtime.Path()));
}

TEST(Install, EveryFileInItsPlaceAndTheProgramReadsTheIssueBesideIt) {
  TempFolder prefix;
  const Ran install =
      RunCommand(std::string(VEXLOR_CMAKE) + " --install " + Quoted(VEXLOR_BUILD_DIR) +
                 " --strip --prefix " + Quoted(prefix.Path()));
  ASSERT_EQ(install.status, 0) << install.output;

  const fs::path& root = prefix.Path();
  EXPECT_TRUE(IsExecutable(root / "bin/vexlor"));
  EXPECT_FALSE(HasSymbols(root / "bin/vexlor"));
  EXPECT_EQ(testing::ReadFile(root / "share/vexlor/vexlor.dat"),
            testing::ReadFile(fs::path(VEXLOR_SOURCE_DIR) / "content/vexlor.dat"));
  EXPECT_EQ(testing::ReadFile(root / "share/doc/vexlor/README.md"),
            testing::ReadFile(fs::path(VEXLOR_SOURCE_DIR) / "README.md"));
  EXPECT_NE(testing::ReadFile(root / "share/doc/vexlor/LICENSE").find("MIT License"),
            std::string::npos);

  // The changelog's latest entry is this version's; the copyright file names the program's
  // licence and the sound engine's, and where the engine's source comes from.
  const Ran changelog =
      RunCommand("gzip -dc " + Quoted(root / "share/doc/vexlor/changelog.gz") + " | head -1");
  EXPECT_EQ(changelog.output.rfind("vexlor (" VEXLOR_PROJECT_VERSION ") ", 0), 0u)
      << changelog.output;
  const std::string copyright = testing::ReadFile(root / "share/doc/vexlor/copyright");
  for (const char* line :
       {"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n",
        "Files: *\nCopyright: 2026 the vexlor developers\nLicense: Expat\n", "Files: adplug/*\n",
        "Files: libbinio/*\n", "License: LGPL-2.1+\n", "source packages adplug and libbinio",
        "/usr/share/common-licenses/LGPL-2.1"}) {
    EXPECT_NE(copyright.find(line), std::string::npos) << line;
  }

  // The manual page, compressed, renders without a warning from the formatter, with every
  // section, and its environment names the variables that matter.
  const fs::path manual = root / "share/man/man6/vexlor.6.gz";
  EXPECT_FALSE(fs::exists(root / "share/man/man6/vexlor.6"));
  const Ran checked = RunCommand("gzip -dc " + Quoted(manual) + " | groff -man -Tutf8 -ww -z");
  EXPECT_EQ(checked.status, 0);
  EXPECT_EQ(checked.output, "");
  const std::string page =
      RunCommand("gzip -dc " + Quoted(manual) + " | groff -man -Tutf8 -P-cbou 2>/dev/null").output;
  EXPECT_NE(page.find("vexlor " VEXLOR_PROJECT_VERSION), std::string::npos) << page;
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "FILES",
                              "EXIT STATUS", "ENVIRONMENT"}) {
    EXPECT_NE(page.find(std::string("\n") + section + "\n"), std::string::npos) << section;
  }
  const std::string environment = page.substr(std::min(page.find("\nENVIRONMENT\n"), page.size()));
  for (const char* variable : {"TERM", "COLORTERM", "SDL_AUDIODRIVER", "DISPLAY", "WAYLAND_DISPLAY",
                               "XDG_RUNTIME_DIR", "TMPDIR"}) {
    const std::regex word(std::string("(^|[^A-Z_])") + variable + "([^A-Z_]|$)");
    EXPECT_TRUE(std::regex_search(environment, word)) << variable << " in\n" << environment;
  }

  const fs::path desktop = root / "share/applications/vexlor.desktop";
  const std::string desktopEntry = testing::ReadFile(desktop);
  for (const char* line : {"Exec=vexlor --bundled --window\n", "Terminal=false\n", "Icon=vexlor\n",
                           "Type=Application\n"}) {
    EXPECT_NE(desktopEntry.find(line), std::string::npos) << line;
  }
  const Ran validated = RunCommand("desktop-file-validate " + Quoted(desktop));
  EXPECT_EQ(validated.status, 0) << validated.output;
  EXPECT_EQ(validated.output, "");

  // Every icon the build drew is installed once, in the theme's folder of its own size.
  std::vector<fs::path> icons;
  if (fs::exists(root / "share/icons/hicolor")) {
    for (const auto& entry : fs::recursive_directory_iterator(root / "share/icons/hicolor")) {
      if (entry.is_regular_file()) icons.push_back(entry.path());
    }
  }
  const std::vector<fs::path> built = BuiltIcons();
  EXPECT_EQ(built.empty(), VEXLOR_HAS_ICON == 0);
  EXPECT_EQ(icons.size(), built.size());
  for (const fs::path& icon : built) {
    const std::string picture = testing::ReadFile(icon);
    const fs::path installed =
        icon.extension() == ".svg"
            ? root / "share/icons/hicolor/scalable/apps/vexlor.svg"
            : root / "share/icons/hicolor" / PngSize(picture) / "apps" / "vexlor.png";
    EXPECT_TRUE(fs::exists(installed) && testing::ReadFile(installed) == picture)
        << icon << " as " << installed;
  }

  // The installed program names, and reads, the issue of its own prefix, not the source tree's.
  const Ran help = RunCommand(Quoted(root / "bin/vexlor") + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(
      help.output.find("The bundled issue: " + (root / "share/vexlor/vexlor.dat").string() + "\n"),
      std::string::npos)
      << help.output;
  testing::WriteFile(root / "share/vexlor/vexlor.dat", testing::DevelopmentIssue());
  ReadsItsBundledIssue(root / "bin/vexlor", "=Intro= screen");
}

// The value of a control field of the package.
std::string Field(const fs::path& package, const std::string& name) {
  Ran ran = RunCommand("dpkg-deb -f " + Quoted(package) + " " + name);
  while (!ran.output.empty() && ran.output.back() == '\n') ran.output.pop_back();
  return ran.output;
}

TEST(DebianPackage, ControlFieldsContentsAndAProgramThatReadsItsIssue) {
  TempFolder out;
  const Ran built = RunCommand(std::string(VEXLOR_CPACK) + " -G DEB --config " +
                               Quoted(fs::path(VEXLOR_BUILD_DIR) / "CPackConfig.cmake") + " -B " +
                               Quoted(out.Path()));
  ASSERT_EQ(built.status, 0) << built.output;
  std::vector<fs::path> packages;
  for (const auto& entry : fs::directory_iterator(out.Path())) {
    if (entry.path().extension() == ".deb") packages.push_back(entry.path());
  }
  ASSERT_EQ(packages.size(), 1u) << built.output;
  const fs::path package = packages[0];

  const Ran architecture = RunCommand("dpkg --print-architecture");
  EXPECT_EQ(Field(package, "Package"), "vexlor");
  EXPECT_EQ(Field(package, "Version"), VEXLOR_PROJECT_VERSION);
  EXPECT_EQ(Field(package, "Architecture") + "\n", architecture.output);
  EXPECT_EQ(package.filename().string(),
            "vexlor_" VEXLOR_PROJECT_VERSION "_" + Field(package, "Architecture") + ".deb");
  EXPECT_EQ(Field(package, "Section"), "games");
  EXPECT_EQ(Field(package, "Maintainer"), "the vexlor developers <developers@vexlor.invalid>");
  // The Depends follow what the program links: the sound engine's package only where the
  // program was built against Debian's libadplug rather than from its source.
  const std::string depends = Field(package, "Depends");
  const std::string needed = NeededLibraries(fs::path(VEXLOR_BUILD_DIR) / "vexlor");
  EXPECT_NE(depends.find("libsdl2"), std::string::npos) << depends;
  // The sound engine built from source is inside the program; Debian's is a library of its own.
  EXPECT_EQ(depends.find("libadplug") != std::string::npos, VEXLOR_ENGINE_FROM_SOURCE == 0)
      << depends;
  EXPECT_NE(depends.find("libc6"), std::string::npos) << depends;
  EXPECT_NE(needed.find("libSDL2"), std::string::npos) << needed;
  EXPECT_EQ(depends.find("libadplug") != std::string::npos,
            needed.find("libadplug") != std::string::npos)
      << depends << "\nfor\n"
      << needed;

  // Debian's policy checker finds no error and no warning.
  const Ran lintian =
      RunCommand("lintian --fail-on error,warning --no-tag-display-limit " + Quoted(package));
  EXPECT_EQ(lintian.status, 0) << lintian.output;
  const std::regex complaint("(^|\n)[EW]: ");
  EXPECT_FALSE(std::regex_search(lintian.output, complaint)) << lintian.output;

  const Ran contents = RunCommand("dpkg-deb -c " + Quoted(package));
  ASSERT_EQ(contents.status, 0) << contents.output;
  for (const char* file :
       {"./usr/games/vexlor\n", "./usr/share/vexlor/vexlor.dat\n",
        "./usr/share/man/man6/vexlor.6.gz\n", "./usr/share/applications/vexlor.desktop\n",
        "./usr/share/doc/vexlor/README.md\n", "./usr/share/doc/vexlor/LICENSE\n",
        "./usr/share/doc/vexlor/copyright\n", "./usr/share/doc/vexlor/changelog.gz\n"}) {
    EXPECT_NE(contents.output.find(file), std::string::npos) << file << " in\n" << contents.output;
  }
  EXPECT_EQ(contents.output.find("./usr/bin/"), std::string::npos) << contents.output;
  const Ran desktop = RunCommand("dpkg-deb --fsys-tarfile " + Quoted(package) +
                                 " | tar -xOf - ./usr/share/applications/vexlor.desktop");
  EXPECT_NE(desktop.output.find("\nExec=/usr/games/vexlor --bundled --window\n"), std::string::npos)
      << desktop.output;
  EXPECT_EQ(contents.output.find("icons/hicolor/") != std::string::npos, VEXLOR_HAS_ICON != 0);

  // Unpacked anywhere, its program finds the issue it brings.
  TempFolder unpacked;
  const Ran extracted =
      RunCommand("dpkg-deb -x " + Quoted(package) + " " + Quoted(unpacked.Path()));
  ASSERT_EQ(extracted.status, 0) << extracted.output;
  EXPECT_FALSE(HasSymbols(unpacked.Path() / "usr/games/vexlor"));
  ReadsItsBundledIssue(unpacked.Path() / "usr/games/vexlor", "the disk magazine of ansi & ascii");
}

}  // namespace
}  // namespace vexlor
