#include "machine/files.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace vexlor {
namespace {

using testing::ReadFile;
using testing::WorkingFolder;
using testing::WriteFile;

std::vector<std::string> ReadAllLines(std::string_view name) {
  TextFile file;
  file.OpenRead(name);
  std::vector<std::string> lines;
  ShortText line;
  while (!file.AtEnd()) {
    file.ReadLine(line);
    lines.emplace_back(line.View());
  }
  file.Close();
  return lines;
}

// Runs the action in a child process, without root's right to write anywhere when the test runs
// as root, and returns the exit status it ended with.
int StatusInChild(const std::function<void()>& action) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(200);
    try {
      action();
    } catch (const ProgramExit& exit) {
      ::_exit(exit.status);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TextFileLines, FollowTheLineRules) {
  struct Case {
    std::string_view name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string longLine(300, 'x');
  const Case cases[] = {
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"CR alone ends a line", "one\rtwo\r", {"one", "two"}},
      {"a lone LF is a character", "one\ntwo\r\n", {"one\ntwo"}},
      {"LF CR", "a\n\rb", {"a\n", "b"}},
      {"last line without CR", "one\r\ntwo", {"one", "two"}},
      {"empty lines", "\r\n\r\nx\r\n", {"", "", "x"}},
      {"0x1A ends the file inside a line", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw"}},
      {"0x1A after the last line end", "one\r\n\x1A", {"one"}},
      {"empty file", "", {}},
      {"long line cut, rest skipped", longLine + "\r\nnext\r\n", {std::string(255, 'x'), "next"}},
      {"exactly 255", std::string(255, 'y') + "\r\n", {std::string(255, 'y')}},
      {"every other byte kept",
       std::string("\x00\x01\x1B\xFF", 4) + "\r\n",
       {std::string("\x00\x01\x1B\xFF", 4)}},
  };
  WorkingFolder directory;
  for (const Case& c : cases) {
    WriteFile("lines.txt", c.bytes);
    EXPECT_EQ(ReadAllLines("lines.txt"), c.lines) << c.name;
  }
}

TEST(TextFileLines, ReadingAtTheEndYieldsEmptyLines) {
  WorkingFolder directory;
  WriteFile("f", "only\r\n");
  TextFile file;
  file.OpenRead("f");
  ShortText line;
  file.ReadLine(line);
  EXPECT_TRUE(file.AtEnd());
  line = "stale";
  file.ReadLine(line);
  EXPECT_TRUE(line.Empty());
  file.SkipLine();
  file.Rewind();
  EXPECT_FALSE(file.AtEnd());
  file.ReadLine(line);
  EXPECT_EQ(line.View(), "only");
  file.Close();
}

TEST(TextFileWriting, LinesEndWithCrLfAndAFlushMakesThemReadable) {
  WorkingFolder directory;
  WriteFile("out", "old content that must go");
  TextFile out;
  out.Create("out");
  out.WriteLine("first");
  out.WriteLine("");
  out.WriteLine(std::string(255, 'z'));
  out.Flush();
  EXPECT_EQ(ReadFile("out"), "first\r\n\r\n" + std::string(255, 'z') + "\r\n");
  // Many lines: more than one buffer's worth reaches the file in order.
  for (int i = 0; i < 1000; ++i) out.WriteLine("line " + std::to_string(i));
  out.Close();
  const std::vector<std::string> lines = ReadAllLines("out");
  ASSERT_EQ(lines.size(), 1003u);
  EXPECT_EQ(lines.back(), "line 999");
}

TEST(FileErrors, AreReportedWithTheirNumbersAndPlaces) {
  struct Case {
    std::string_view name;
    std::function<void()> action;
    int status;
    std::string_view report;
  };
  WorkingFolder directory;
  std::filesystem::create_directory("folder");
  WriteFile("target", "keep me");
  std::filesystem::create_symlink("target", "$$$$$$$$.$$$");
  const Case cases[] = {
      {"missing file, tagged by its caller",
       [] { TextFile().OpenRead("vexlor.dat", FileTag{0x0001}); }, 2,
       "Runtime error 002 at 0001:0001.\r\n"},
      {"missing folder", [] { TextFile().OpenRead("nowhere/x"); }, 2,
       "Runtime error 002 at 0000:0001.\r\n"},
      {"path through a file", [] { TextFile().OpenRead("target/x"); }, 3,
       "Runtime error 003 at 0000:0001.\r\n"},
      {"directory opened for reading", [] { TextFile().OpenRead("folder"); }, 5,
       "Runtime error 005 at 0000:0001.\r\n"},
      {"directory created", [] { TextFile().Create("folder"); }, 5,
       "Runtime error 005 at 0000:0002.\r\n"},
      {"symbolic link created", [] { TextFile().Create("$$$$$$$$.$$$", FileTag{0x0002}); }, 5,
       "Runtime error 005 at 0002:0002.\r\n"},
      {"erase a missing file", [] { EraseFile("gone"); }, 2, "Runtime error 002 at 0000:000A.\r\n"},
      {"full device",
       [] {
         TextFile out;
         out.Create("/dev/full");
         out.WriteLine("x");
         out.Flush();
       },
       101, "Runtime error 101 at 0000:0008.\r\n"},
      {"full device, a line that needs room",
       [] {
         TextFile out;
         out.Create("/dev/full");
         for (int line = 0; line < 100; ++line) out.WriteLine(std::string(100, 'x'));
       },
       101, "Runtime error 101 at 0000:0007.\r\n"},
  };
  for (const Case& c : cases) {
    try {
      c.action();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.status, c.status) << c.name;
      EXPECT_EQ(exit.report, c.report) << c.name;
    }
  }
  EXPECT_EQ(ReadFile("target"), "keep me");
}

TEST(FileErrors, ReadOnlyScratchFileAndNoFreeHandle) {
  WorkingFolder directory;
  WriteFile("$$$$$$$$.$$$", "read only");
  std::filesystem::permissions(
      "$$$$$$$$.$$$", std::filesystem::perms::owner_read | std::filesystem::perms::others_read);
  std::filesystem::permissions(directory.Path(), std::filesystem::perms::all);
  EXPECT_EQ(StatusInChild([] { TextFile().Create("$$$$$$$$.$$$"); }), 5);
  EXPECT_EQ(ReadFile("$$$$$$$$.$$$"), "read only");
  WriteFile("vexlor.dat", "x\r\n");
  EXPECT_EQ(StatusInChild([] {
              const rlimit none{0, 0};
              ::setrlimit(RLIMIT_NOFILE, &none);
              TextFile().OpenRead("vexlor.dat");
            }),
            4);
}

TEST(FileErrors, SystemErrorsMapToTheReportedNumbers) {
  struct Case {
    int systemError;
    Operation operation;
    int number;
  };
  const Case cases[] = {
      {ENOENT, Operation::kOpenRead, 2}, {ENOTDIR, Operation::kOpenRead, 3},
      {EMFILE, Operation::kCreate, 4},   {ENFILE, Operation::kOpenRead, 4},
      {EACCES, Operation::kCreate, 5},   {EROFS, Operation::kCreate, 5},
      {ELOOP, Operation::kCreate, 5},    {EISDIR, Operation::kReadLine, 5},
      {ENOSPC, Operation::kFlush, 101},  {EDQUOT, Operation::kClose, 101},
      {EIO, Operation::kReadLine, 100},  {EIO, Operation::kFlush, 101},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ErrorNumberFor(c.systemError, c.operation), c.number) << c.systemError;
}

}  // namespace
}  // namespace vexlor
