/*
 * Checks text files end to end on a real file system: how bytes become lines, how written lines
 * reach the disk, and which files are refused. A failed operation leaves by throwing ProgramExit,
 * whose status, report and note the tests compare. Actions that could hang, lower a process limit
 * or give up rights run in a forked child, which sends the words of the exit back through a pipe.
 * Files that were created stay held by the process after they are closed, so that state can
 * outlast a single TextFile. The tests use relative names and therefore set up their WorkingFolder
 * before they touch a file.
 */
#include "machine/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "machine/console.h"
#include "machine/keyboard.h"
#include "machine/power.h"
#include "testing/test_support.h"

namespace vexlor {
namespace {

namespace fs = std::filesystem;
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
    // The text is copied into a string of its own, because the next ReadLine overwrites the same
    // buffer.
    lines.emplace_back(line.View());
  }
  file.Close();
  return lines;
}

// How a child ended. The report and note stay empty when the action finished without a
// ProgramExit.
struct ChildOutcome {
  int status = -1;  // -1: the child did not end by itself within ten seconds
  std::string report;
  std::string note;
};

// Runs the action in a child process, so that a file operation that would hang (on a FIFO, a
// device) is ended after ten seconds rather than hanging the test, and returns the status of the
// ProgramExit it ended with (0 for none), its report and its note. unprivileged: the child gives
// up root's right to write anywhere first, when the test runs as root.
ChildOutcome InChild(const std::function<void()>& action, bool unprivileged = false) {
  int pipe[2] = {-1, -1};
  if (::pipe(pipe) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    ::alarm(10);
    // The group is changed first, since a process that has given up root may no longer change it.
    // Status 200 marks a failure here and is none of the statuses the tests expect.
    if (unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(200);
    int status = 0;
    std::string words;
    try {
      action();
    } catch (const ProgramExit& exit) {
      status = exit.status;
      // A zero byte separates the two texts. It is appended as a single character, since a string
      // literal would end at it and add nothing.
      words = exit.report + '\0' + exit.note;
    }
    // A few short words fit into the pipe at once, so the child does not wait for the parent to
    // read.
    if (!words.empty() && ::write(pipe[1], words.data(), words.size()) < 0) ::_exit(201);
    ::_exit(status);
  }
  ::close(pipe[1]);
  std::string words;
  char bytes[512];
  // The parent has closed its own write end, so read returns 0 as soon as the child is gone. With
  // that end still open the loop would wait forever.
  for (ssize_t got = 0; (got = ::read(pipe[0], bytes, sizeof bytes)) > 0;)
    words.append(bytes, static_cast<std::size_t>(got));
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ChildOutcome outcome;
  // A child ended by the alarm signal did not exit normally, so the status stays -1.
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  // With nothing sent, split is npos: the report becomes empty and the note is left alone.
  const std::size_t split = words.find('\0');
  outcome.report = words.substr(0, split);
  if (split != std::string::npos) outcome.note = words.substr(split + 1);
  return outcome;
}

// For actions that the permission bits have to stop: root would pass them, so the child gives up
// root first.
int StatusInChild(const std::function<void()>& action) { return InChild(action, true).status; }

TEST(TextFileLines, FollowTheLineRules) {
  struct Case {
    std::string_view name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string longLine(300, 'x');
  // A CR ends a line and takes a following LF with it; an LF elsewhere is data, so "a\n\rb" gives
  // "a\n" and "b". Of the 300 characters in the long line, 255 are kept and 45 skipped up to the
  // CR. The last case passes its length explicitly, because its first byte is zero and would
  // otherwise end the string.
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
  // The end is known right after the last line has been read, without another read that fails.
  // Loops of the form "while not AtEnd" depend on this, or they would add an empty line.
  EXPECT_TRUE(file.AtEnd());
  // Old text in the buffer shows whether ReadLine really clears it at the end of the file.
  line = "stale";
  file.ReadLine(line);
  EXPECT_TRUE(line.Empty());
  // Skipping at the end must neither fail nor spoil the Rewind that follows.
  file.SkipLine();
  file.Rewind();
  EXPECT_FALSE(file.AtEnd());
  file.ReadLine(line);
  EXPECT_EQ(line.View(), "only");
  file.Close();
}

TEST(TextFileWriting, LinesEndWithCrLfAndAFlushMakesThemReadable) {
  WorkingFolder directory;
  // Longer leftovers would show up after the new lines if Create did not empty the file.
  WriteFile("out", "old content that must go");
  TextFile out;
  out.Create("out");
  out.WriteLine("first");
  out.WriteLine("");
  out.WriteLine(std::string(255, 'z'));
  out.Flush();
  // The file is still open for writing here, so this sees just what Flush has handed to the
  // system.
  EXPECT_EQ(ReadFile("out"), "first\r\n\r\n" + std::string(255, 'z') + "\r\n");
  // Many lines: more than one buffer's worth reaches the file in order.
  for (int i = 0; i < 1000; ++i) out.WriteLine("line " + std::to_string(i));
  out.Close();
  const std::vector<std::string> lines = ReadAllLines("out");
  // Three lines from before the flush and the thousand after it.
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
  // In a report the first four digits are the tag given by the caller, 0000 without one, and the
  // last four the operation: 0001 opens for reading, 0002 creates, 000A erases. The exit status
  // repeats the error number.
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
  // Create was called on a symbolic link to this file, so its old content proves that the link was
  // refused before anything was emptied.
  EXPECT_EQ(ReadFile("target"), "keep me");
}

TEST(FileErrors, ReadOnlyScratchFileAndNoFreeHandle) {
  WorkingFolder directory;
  WriteFile("$$$$$$$$.$$$", "read only");
  // The child may run as another user, so others get read permission too. The folder is opened to
  // everyone on the next line, which leaves the file's own missing write permission as the reason
  // for the refusal.
  std::filesystem::permissions(
      "$$$$$$$$.$$$", std::filesystem::perms::owner_read | std::filesystem::perms::others_read);
  std::filesystem::permissions(directory.Path(), std::filesystem::perms::all);
  EXPECT_EQ(StatusInChild([] { TextFile().Create("$$$$$$$$.$$$"); }), 5);
  EXPECT_EQ(ReadFile("$$$$$$$$.$$$"), "read only");
  WriteFile("vexlor.dat", "x\r\n");
  EXPECT_EQ(StatusInChild([] {
              // A limit of zero refuses new descriptors but leaves open ones usable, so the pipe
              // to the parent still works.
              const rlimit none{0, 0};
              ::setrlimit(RLIMIT_NOFILE, &none);
              TextFile().OpenRead("vexlor.dat");
            }),
            4);
}

// The file grows past a limit of 100 bytes, as a disk fills: the write that finds no room fails.
TEST(FileErrors, AFullDiskIsError101AtTheOperationThatNeededRoom) {
  struct Case {
    std::string_view name;
    int lines;
    std::string_view report;
  };
  // One line takes 202 bytes and waits in the buffer, so the flush is the first to meet the limit.
  // A hundred lines make 20200 bytes, more than the buffer holds, so a WriteLine has to write and
  // reports its own place, 0007.
  const Case cases[] = {
      {"the flush", 1, "Runtime error 101 at 0000:0008.\r\n"},
      {"a line that needs room", 100, "Runtime error 101 at 0000:0007.\r\n"},
  };
  WorkingFolder directory;
  for (const Case& c : cases) {
    // The limit is lowered in a child because it would otherwise stay in force for the later
    // tests. SIGXFSZ has to be ignored, since its default action kills the process before the
    // write can return an error.
    const ChildOutcome outcome = InChild([&c] {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{100, 100};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      TextFile out;
      out.Create("big");
      for (int line = 0; line < c.lines; ++line) out.WriteLine(std::string(200, 'x'));
      out.Flush();
    });
    EXPECT_EQ(outcome.status, 101) << c.name;
    EXPECT_EQ(outcome.report, c.report) << c.name;
  }
}

// Files that are never written, or never read as text, whoever runs the reader: each is refused
// as access denied and left as it was.
TEST(FileRefusals, LinksSpecialFilesReadOnlyFilesAndFilesInUse) {
  struct Case {
    std::string_view name;
    std::function<void()> action;
    Operation operation;
    std::string_view note;
  };
  WorkingFolder directory;
  WriteFile("target", "keep me");
  fs::create_hard_link("target", "hard link");
  WriteFile("being read", "keep me too");
  fs::create_symlink("being read", "alias");
  ASSERT_EQ(::mkfifo("fifo", 0666), 0);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Binding creates the socket file in the current folder. The relative name also keeps the path
  // within the short sun_path array.
  std::strcpy(address.sun_path, "socket");
  ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink("/dev/zero", "zero");
  WriteFile("read only", "old");
  // These cases run without giving up root, which could open the file in spite of its permissions.
  // The refusal must therefore come from a check of the file's mode.
  fs::permissions("read only", fs::perms::owner_read | fs::perms::group_read);
  WriteFile("in use", "busy");
  const Case cases[] = {
      {"a hard link", [] { TextFile().Create("hard link"); }, Operation::kCreate, ""},
      {"a file open for reading, through a symbolic link",
       [] {
         // This reader stays open until the end of the action, so Create meets a file in use. It
         // was opened under its alias, so the match has to be made on the file and not on its
         // name.
         TextFile reading;
         reading.OpenRead("alias");
         TextFile().Create("being read");
       },
       Operation::kCreate, ""},
      {"a FIFO read", [] { TextFile().OpenRead("fifo"); }, Operation::kOpenRead, ""},
      {"a FIFO written, nobody reading", [] { TextFile().Create("fifo"); }, Operation::kCreate, ""},
      {"a FIFO written while something reads it",
       [] {
         // Without O_NONBLOCK this open would wait for a writer. The descriptor is left open on
         // purpose: with a reader present, opening the FIFO for writing would succeed, so it has
         // to be refused for its kind.
         static_cast<void>(::open("fifo", O_RDONLY | O_NONBLOCK));
         TextFile().Create("fifo");
       },
       Operation::kCreate, ""},
      {"a socket read", [] { TextFile().OpenRead("socket"); }, Operation::kOpenRead, ""},
      {"a socket written", [] { TextFile().Create("socket"); }, Operation::kCreate, ""},
      {"a device read", [] { TextFile().OpenRead("/dev/zero"); }, Operation::kOpenRead, ""},
      {"a device read through a symbolic link", [] { TextFile().OpenRead("zero"); },
       Operation::kOpenRead, ""},
      {"a device written", [] { TextFile().Create("/dev/null"); }, Operation::kCreate, ""},
      {"a file without write permission", [] { TextFile().Create("read only"); },
       Operation::kCreate, ""},
      {"a file another reader holds",
       [] {
         ::flock(::open("in use", O_RDONLY | O_CLOEXEC), LOCK_EX);
         // The lock belongs to the descriptor opened just before, which stays open until the child
         // exits. A flock lock also conflicts with a second open of the same file in the same
         // process, so one child can play both readers.
         TextFile().Create("in use");
       },
       Operation::kCreate, "another reader has in use open in this folder"},
  };
  for (const Case& c : cases) {
    const ChildOutcome outcome = InChild(c.action);
    EXPECT_EQ(outcome.status, 5) << c.name;
    EXPECT_EQ(outcome.report, RunErrorReport(5, FileTag::kOther, c.operation)) << c.name;
    EXPECT_EQ(outcome.note, c.note) << c.name;
  }
  ::close(socket);
  // Unchanged contents show that each refusal came before the file was emptied.
  EXPECT_EQ(ReadFile("target"), "keep me");
  EXPECT_EQ(ReadFile("being read"), "keep me too");
  EXPECT_EQ(ReadFile("read only"), "old");
  EXPECT_EQ(ReadFile("in use"), "busy");
}

// A file created here is held from its creation to its erasure: another program cannot take it
// (a child that lets go of its inherited hold stands for one), while we write it again and read
// it back as often as we like; once erased, nothing of it is kept open.
TEST(FileHolds, AFileIsHeldFromItsCreationToItsErasure) {
  WorkingFolder directory;
  // Holds left by earlier tests in this process would be counted as open handles below.
  ReleaseHeldFiles();
  const auto otherReaderCreates = [] {
    return InChild([] {
             // The child inherits the parent's holds through the fork. Without letting go it would
             // pass for the holder itself, which may create the file again.
             ReleaseHeldFiles();
             TextFile().Create("own");
           })
        .status;
  };
  const auto openHandles = [] {
    // The iterator opens a descriptor of its own, which appears in both counts and so cancels out.
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
  };
  const auto handlesBefore = openHandles();
  TextFile out;
  out.Create("own");
  out.WriteLine("first");
  out.Close();
  EXPECT_EQ(otherReaderCreates(), 5);
  // The process that holds the file may create it again, and the hold survives the Close that
  // comes after.
  out.Create("own");
  out.WriteLine("second");
  out.Close();
  EXPECT_EQ(ReadAllLines("own"), std::vector<std::string>{"second"});
  EXPECT_EQ(otherReaderCreates(), 5);
  // Erasing drops the hold along with the file, so the handle count falls back and another program
  // can create the name.
  EraseFile("own");
  EXPECT_EQ(openHandles(), handlesBefore) << "the erased file is still held";
  EXPECT_EQ(otherReaderCreates(), 0);
}

// Something put in the place of a held file between its writing and its reading is not read, and
// neither is the file itself once it has a second name, through which it could be changed.
TEST(FileHolds, AHeldFileIsReadBackOnlyAsTheFileWritten) {
  struct Case {
    std::string_view name;
    std::function<void()> replace;
  };
  // The first three cases put a different file under the name. The last leaves the file in place
  // and gives it a second link, so comparing identity alone would not catch it.
  const Case cases[] = {
      {"a symbolic link",
       [] {
         fs::remove("own");
         fs::create_symlink("other", "own");
       }},
      {"a hard link",
       [] {
         fs::remove("own");
         fs::create_hard_link("other", "own");
       }},
      {"another file",
       [] {
         fs::remove("own");
         WriteFile("own", "planted\r\n");
       }},
      {"a second name for it", [] { fs::create_hard_link("own", "second name"); }},
  };
  WorkingFolder directory;
  WriteFile("other", "other\r\n");
  for (const Case& c : cases) {
    TextFile out;
    out.Create("own");
    out.WriteLine("mine");
    out.Close();
    // Reading back works before the change, so the refusal below is caused by the replacement and
    // not by the hold.
    EXPECT_EQ(ReadAllLines("own"), std::vector<std::string>{"mine"}) << c.name;
    c.replace();
    try {
      TextFile().OpenRead("own");
      ADD_FAILURE() << c.name << ": read";
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.report, "Runtime error 005 at 0000:0001.\r\n") << c.name;
    }
    fs::remove("own");
    // In the first three cases there is no such file; remove then returns false and does not
    // throw.
    fs::remove("second name");
  }
  // Two of the replacements lead to this file, so it must come through unchanged.
  EXPECT_EQ(ReadFile("other"), "other\r\n");
}

// The file table has room for 16 files open for reading at once: the next one finds no handle
// free, and a place is free again once a file is closed.
TEST(FileHolds, SixteenFilesOpenForReadingAtOnce) {
  WorkingFolder directory;
  WriteFile("f", "line\r\n");
  std::array<TextFile, 16> files;
  for (TextFile& file : files) file.OpenRead("f");
  try {
    TextFile().OpenRead("f");
    ADD_FAILURE() << "a 17th file opened";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.report, "Runtime error 004 at 0000:0001.\r\n");
  }
  // The table is full here, so this succeeds only if the file gives up its old place before it
  // takes a new one.
  files[0].OpenRead("f");  // in the place of the file it had open
  // ReadAllLines opens a TextFile of its own and needs the place freed here.
  files[1].Close();
  EXPECT_EQ(ReadAllLines("f"), std::vector<std::string>{"line"});
}

// A break is noticed whenever more of the file is read in, so a huge file is no trap.
TEST(FileReading, NoticesACtrlBreakAtEveryRefill) {
  WorkingFolder directory;
  testing::QuietHost host;
  PowerOn(host);
  // The second line is far longer than the part read in with the first, so finding its end takes
  // another refill, where the break is noticed.
  WriteFile("long", "short\r\n" + std::string(10000, 'x') + "\r\n");
  TextFile in;
  in.OpenRead("long");
  ShortText line;
  in.ReadLine(line);
  // Requested after the first line is in, so the break falls into the second ReadLine.
  RequestBreak();
  try {
    in.ReadLine(line);
    ADD_FAILURE() << "no break";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 255);
    // A break ends the program with status 255 and no error report; the ^C on the screen and the
    // new line after it are its whole trace.
    EXPECT_EQ(exit.report, "");
    EXPECT_EQ(testing::RowText(Console(), 1, 1, 3), "^C ");
    EXPECT_EQ(Console().cursorRow, 2);
    EXPECT_EQ(Console().cursorColumn, 1);
  }
  // Noticing the break also clears the request, so it does not fire a second time.
  EXPECT_FALSE(BreakRequested());
}

TEST(FileErrors, SystemErrorsMapToTheReportedNumbers) {
  struct Case {
    int systemError;
    Operation operation;
    int number;
  };
  // The number can depend on the operation as well as the system error: EIO is 100 while reading
  // and 101 while flushing. A full disk and an exhausted quota both give 101, and running out of
  // descriptors gives 4, whether the process or the whole system ran out.
  const Case cases[] = {
      {ENOENT, Operation::kOpenRead, 2}, {ENOTDIR, Operation::kOpenRead, 3},
      {EMFILE, Operation::kCreate, 4},   {ENFILE, Operation::kOpenRead, 4},
      {EACCES, Operation::kCreate, 5},   {EROFS, Operation::kCreate, 5},
      {ENXIO, Operation::kOpenRead, 5},  {ENXIO, Operation::kCreate, 5},
      {ELOOP, Operation::kCreate, 5},    {EISDIR, Operation::kReadLine, 5},
      {ENOSPC, Operation::kFlush, 101},  {EDQUOT, Operation::kClose, 101},
      {EIO, Operation::kReadLine, 100},  {EIO, Operation::kFlush, 101},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ErrorNumberFor(c.systemError, c.operation), c.number) << c.systemError;
}

}  // namespace
}  // namespace vexlor
