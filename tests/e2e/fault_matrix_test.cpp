// The reader's faults, each as the whole program on a pseudo-terminal: a broken issue file or
// scratch file, links and special files in their places, a second reader in the same folder, a
// full disk, no file handle, Ctrl-C anywhere (also inside a huge file), signals from outside,
// resizes, floods of keys and bytes that are no keys. Whatever the fault, every row checks the same
// promises afterwards: the status and the report, the terminal's modes as they were, the cursor
// shown and the colours reset, no process of the program's session left (so no sound either),
// and the issue file byte for byte as it was.
//
// The permission rows need a user whom permission bits stop: run as root (as in CI), the child
// drops its groups and ids to the user nobody before it starts the program, from a copy of the
// program in a folder everyone may enter; run as anybody else, it is that user already.

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <ios>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/magazine_fixture.h"
#include "testing/pty_harness.h"
#include "testing/sanitizers.h"
#include "testing/terminal_output.h"

namespace vexlor {
namespace {

namespace fs = std::filesystem;
using testing::PtySession;
using testing::VirtualScreen;

constexpr uid_t kNobodyUser = 65534;
constexpr gid_t kNoGroup = 65534;
// Ends a child that could not set itself up the way a row needs (no mount namespace here, say).
constexpr int kCannotSetUp = 77;
constexpr int kIssueChanged = 78;
constexpr std::uintmax_t kTebibyte = std::uintmax_t{1} << 40;

using testing::kAddressSanitizer;

const std::string kScratch(kScratchFileName);
const std::string kIssue(kIssueFileName);

// The folders of one run: the program's working folder, a folder for the sound it writes, and
// a copy of the program that the unprivileged user can run.
struct Place {
  testing::TempFolder base;
  fs::path work = base.Path() / "work";
  fs::path audio = base.Path() / "audio";
  fs::path program = base.Path() / "vexlor";
  fs::path standardError = base.Path() / "stderr";  // for the rows that catch it
  std::string issue;                        // the bytes of the issue file, when the row has one
  std::unique_ptr<PtySession> otherReader;  // a reader already running in the same folder
  std::vector<int> handles;                 // what the row keeps open while the program runs

  Place() {
    fs::permissions(base.Path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    fs::create_directory(work);
    fs::create_directory(audio);
    fs::permissions(work, fs::perms::all);
    fs::permissions(audio, fs::perms::all);
  }
  ~Place() {
    for (const int handle : handles) ::close(handle);
    // An unwritable folder would keep its files from being removed.
    std::error_code ignored;
    fs::permissions(work, fs::perms::all, ignored);
  }
  void WriteIssue(const std::string& bytes) {
    issue = bytes;
    testing::WriteFile(work / kIssue, bytes);
  }
};

// kUnprivileged: a user whom permission bits stop (nobody, when the test runs as root).
enum class User { kAsTheTestRuns, kUnprivileged };

struct Row {
  std::string name;
  std::function<void(Place&)> prepare;
  std::function<void(PtySession&, Place&)> drive;  // what happens while the program runs
  int status = 0;
  std::string report;  // without its CR LF; empty when none is due
  bool showsBreak = false;
  User user = User::kAsTheTestRuns;
  bool smallDisk = false;           // the working folder is a file system of one page, full
  bool findFileLimit = false;       // the lowest open-file limit that still opens the issue file
  bool catchStandardError = false;  // into place.standardError, not the terminal
  std::function<void(Place&)> afterwards;
  // The terminal's height: one row below the screen, where the cursor is handed back after a
  // break or a report, keeps them in sight; a note on standard error needs more.
  int terminalRows = 26;
};

std::ostream& operator<<(std::ostream& out, const Row& row) { return out << row.name; }

// ---------------------------------------------------------------------------------------------
// What the rows share.

void WriteStandardIssue(Place& place) { place.WriteIssue(testing::DevelopmentIssue()); }

// The text stands there, but not in its full colour: a fade is under way.
auto Fading(std::string_view text, Rgb colour) {
  return [text, colour](const VirtualScreen& screen) {
    const int row = screen.RowHolding(text);
    if (row < 0) return false;
    const auto column = static_cast<int>(screen.RowText(row).find(text));
    return !(screen.ToRgb(screen.At(row, column).foreground) == colour);
  };
}

constexpr Rgb kYellow{255, 255, 85};      // the screens' lines, @X0E
constexpr Rgb kLightGrey{170, 170, 170};  // viewer text

void AtIntro(PtySession& session) {
  ASSERT_TRUE(session.WaitFor(testing::ShownIn("=Intro= screen", kYellow)))
      << session.Screen().Text();
}
void AtMenu(PtySession& session) {
  AtIntro(session);
  session.Send("x");
  ASSERT_TRUE(session.WaitFor(testing::ShownIn("=Main= screen", kYellow)))
      << session.Screen().Text();
}
// Entry 1 (pages) is seven turns up from entry 8, where the menu starts; entry 8 is an article.
void InPageViewer(PtySession& session) {
  AtMenu(session);
  session.Send("HHHHHHH\r");
  ASSERT_TRUE(session.WaitFor(testing::ShownIn("=Intro-01= 1", kLightGrey)))
      << session.Screen().Text();
}
void InArticleViewer(PtySession& session) {
  AtMenu(session);
  session.Send("\r");
  ASSERT_TRUE(session.WaitFor(testing::ShownIn("=Inter-04= 1", kLightGrey)))
      << session.Screen().Text();
}

// Keys that come faster than the program takes them are dropped once its keyboard buffer is
// full, as on the PC; so a quit key is sent until one gets through.
void QuitUntilEnded(PtySession& session, std::string_view quit = "q") {
  for (int attempt = 0; attempt < 40; ++attempt) {
    if (session.WaitForExit(1000)) return;
    session.Send(quit);
  }
}

// Bytes the process has read so far, by its own count.
std::uint64_t BytesRead(pid_t process) {
  const std::string io = testing::ReadFile("/proc/" + std::to_string(process) + "/io");
  const std::size_t at = io.find("rchar: ");
  return at == std::string::npos ? 0 : std::stoull(io.substr(at + 7));
}

std::string Caption(int entry) { return std::string(testing::PrintedEntryNumber(entry).caption); }

// Processes still in the session the child led (it called setsid, so the session's number is
// its process number).
std::vector<pid_t> ProcessesInSession(pid_t session) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat;
    try {
      stat = testing::ReadFile(entry.path() / "stat");
    } catch (const std::ios_base::failure&) {
      continue;  // the process ended while it was read: it is not left behind
    }
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    int group = 0;
    int sessionId = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d %d %d", &state, &parent, &group,
                    &sessionId) == 4 &&
        sessionId == session) {
      found.push_back(std::stoi(name));
    }
  }
  return found;
}

// The program's last words to the terminal: the colours reset after the last colour it set, and
// the cursor shown after the last time it was hidden.
void ExpectTerminalHandedBack(const std::string& output) {
  const std::size_t lastColour = std::max(output.rfind("\x1b[38;"), output.rfind("\x1b[48;"));
  const std::size_t reset = output.rfind("\x1b[0m");
  ASSERT_NE(reset, std::string::npos) << "the colours are never reset";
  if (lastColour != std::string::npos) {
    EXPECT_GT(reset, lastColour) << "colours set after the last reset";
  }
  const std::size_t shown = output.rfind("\x1b[?25h");
  ASSERT_NE(shown, std::string::npos) << "the cursor is never shown again";
  const std::size_t hidden = output.rfind("\x1b[?25l");
  if (hidden != std::string::npos) {
    EXPECT_GT(shown, hidden) << "the cursor hidden after it was last shown";
  }
}

// ---------------------------------------------------------------------------------------------
// The child's side: set up what the row needs, then become the program.

int RunInChild(const Row& row, const Place& place, int fileLimit) {
  // Nothing of the test's own: the program starts with the three standard streams only.
  close_range(3, ~0U, 0);
  if (row.smallDisk) {
    // A private mount namespace, so the small file system is this child's alone.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("vexlor-full", place.work.c_str(), "tmpfs", 0, "size=4k") != 0 ||
        chdir(place.work.c_str()) != 0) {
      return kCannotSetUp;
    }
    testing::WriteFile(kIssue, place.issue);
    const pid_t program = fork();
    if (program == 0) {
      execl(place.program.c_str(), place.program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(program, &status, 0);
    // The issue file lives only in this namespace: compare it before it goes.
    if (testing::ReadFile(kIssue) != place.issue) return kIssueChanged;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  if (fileLimit > 0) {
    const rlimit limit{static_cast<rlim_t>(fileLimit), static_cast<rlim_t>(fileLimit)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return kCannotSetUp;
  }
  if (row.catchStandardError) {
    const int file =
        open(place.standardError.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file < 0 || dup2(file, STDERR_FILENO) < 0) return kCannotSetUp;
  }
  if (row.user == User::kUnprivileged && geteuid() == 0 &&
      (setgroups(0, nullptr) != 0 || setgid(kNoGroup) != 0 || setuid(kNobodyUser) != 0)) {
    return kCannotSetUp;
  }
  execl(place.program.c_str(), place.program.c_str(), static_cast<char*>(nullptr));
  return 127;
}

struct ProgramRun {
  std::optional<PtySession> session;
  std::optional<int> waitStatus;
};

testing::PtyOptions OptionsFor(const Place& place, const std::string& audioFile, int rows = 25) {
  testing::PtyOptions options;
  options.rows = rows;
  options.directory = place.work.string();
  options.environment = {{"TERM", "xterm-256color"},
                         {"COLORTERM", "truecolor"},
                         {"LANG", "C.UTF-8"},
                         {"SDL_AUDIODRIVER", "disk"},
                         {"SDL_DISKAUDIOFILE", (place.audio / audioFile).string()}};
  return options;
}

void Start(ProgramRun& run, const Row& row, const Place& place, int fileLimit) {
  run.session.emplace(OptionsFor(place, "audio.raw", row.terminalRows),
                      [&row, &place, fileLimit] { return RunInChild(row, place, fileLimit); });
}

// ---------------------------------------------------------------------------------------------
// The rows.

std::vector<Row> Rows() {
  std::vector<Row> rows;
  const auto startUpFault = [&rows](std::string name, std::function<void(Place&)> prepare,
                                    int status, std::string report,
                                    User user = User::kAsTheTestRuns) {
    Row row;
    row.name = std::move(name);
    row.prepare = std::move(prepare);
    row.status = status;
    row.report = std::move(report);
    row.user = user;
    rows.push_back(std::move(row));
    return &rows.back();
  };

  // Faults of the files, all met when the intro is first copied.
  // The issue file is opened before the scratch file is touched: nothing is created when it fails.
  Row* noIssueFile = startUpFault(
      "NoIssueFile", [](Place&) {}, 2, "Runtime error 002 at 0001:0001.");
  noIssueFile->afterwards = [](const Place& place) {
    EXPECT_FALSE(fs::exists(place.work / kScratch));
  };
  // The screen at rows 2 to 26, the note of standard error below it.
  noIssueFile->terminalRows = 30;
  startUpFault(
      "UnreadableIssueFile",
      [](Place& place) {
        WriteStandardIssue(place);
        fs::permissions(place.work / kIssue, fs::perms::none);
      },
      5, "Runtime error 005 at 0001:0001.", User::kUnprivileged);
  startUpFault(
      "IssueFileIsAFolder", [](Place& place) { fs::create_directory(place.work / kIssue); }, 5,
      "Runtime error 005 at 0001:0001.");
  startUpFault(
      "ScratchFileReadOnly",
      [](Place& place) {
        WriteStandardIssue(place);
        testing::WriteFile(place.work / kScratch, "an old scratch file");
        fs::permissions(place.work / kScratch,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      },
      5, "Runtime error 005 at 0002:0002.", User::kUnprivileged)
      ->afterwards = [](const Place& place) {
    EXPECT_EQ(testing::ReadFile(place.work / kScratch), "an old scratch file");
  };
  // Without a single write permission bit the file is read-only for everybody, root included.
  startUpFault(
      "ScratchFileReadOnlyWhoeverRunsTheReader",
      [](Place& place) {
        WriteStandardIssue(place);
        testing::WriteFile(place.work / kScratch, "an old scratch file");
        fs::permissions(place.work / kScratch, fs::perms::owner_read | fs::perms::others_read);
      },
      5, "Runtime error 005 at 0002:0002.")
      ->afterwards = [](const Place& place) {
    EXPECT_EQ(testing::ReadFile(place.work / kScratch), "an old scratch file");
  };
  startUpFault(
      "ScratchFileIsAFolder",
      [](Place& place) {
        WriteStandardIssue(place);
        fs::create_directory(place.work / kScratch);
      },
      5, "Runtime error 005 at 0002:0002.")
      ->afterwards = [](const Place& place) { EXPECT_TRUE(fs::is_empty(place.work / kScratch)); };
  startUpFault(
      "ScratchFileIsASymbolicLink",
      [](Place& place) {
        WriteStandardIssue(place);
        testing::WriteFile(place.work / "target", "keep me");
        fs::create_symlink("target", place.work / kScratch);
      },
      5, "Runtime error 005 at 0002:0002.")
      ->afterwards = [](const Place& place) {
    EXPECT_EQ(testing::ReadFile(place.work / "target"), "keep me");
    EXPECT_TRUE(fs::is_symlink(place.work / kScratch));
  };
  startUpFault(
      "ScratchFileIsADanglingLink",
      [](Place& place) {
        WriteStandardIssue(place);
        fs::create_symlink("created-through-the-link", place.work / kScratch);
      },
      5, "Runtime error 005 at 0002:0002.")
      ->afterwards = [](const Place& place) {
    EXPECT_FALSE(fs::exists(place.work / "created-through-the-link"));
  };
  startUpFault(
      "FolderNotWritable",
      [](Place& place) {
        WriteStandardIssue(place);
        fs::permissions(place.work, fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
      },
      5, "Runtime error 005 at 0002:0002.", User::kUnprivileged)
      ->afterwards = [](const Place& place) { EXPECT_FALSE(fs::exists(place.work / kScratch)); };
  // Hard links: a second name for another file, or for the issue file itself; and the issue file
  // a symbolic link to the scratch file, so that emptying the one would empty the other.
  startUpFault(
      "ScratchFileIsAHardLink",
      [](Place& place) {
        WriteStandardIssue(place);
        testing::WriteFile(place.work / "target", "keep me");
        fs::create_hard_link(place.work / "target", place.work / kScratch);
      },
      5, "Runtime error 005 at 0002:0002.")
      ->afterwards = [](const Place& place) {
    EXPECT_EQ(testing::ReadFile(place.work / "target"), "keep me");
  };
  startUpFault(
      "ScratchFileIsAHardLinkOfTheIssueFile",
      [](Place& place) {
        WriteStandardIssue(place);
        fs::create_hard_link(place.work / kIssue, place.work / kScratch);
      },
      5, "Runtime error 005 at 0002:0002.");
  startUpFault(
      "IssueFileIsASymbolicLinkToTheScratchFile",
      [](Place& place) {
        place.issue = testing::DevelopmentIssue();
        testing::WriteFile(place.work / kScratch, place.issue);
        fs::create_symlink(kScratch, place.work / kIssue);
      },
      5, "Runtime error 005 at 0002:0002.");

  // A second name linked to the scratch file after the section was copied into it, while the
  // viewer fades in: the viewer refuses to read it back.
  {
    Row row;
    row.name = "ScratchFileLinkedBetweenCopyAndShow";
    row.prepare = WriteStandardIssue;
    row.drive = [](PtySession& session, Place& place) {
      AtMenu(session);
      if (::testing::Test::HasFatalFailure()) return;
      session.Send("\r");
      ASSERT_TRUE(session.WaitFor(Fading("=Main= screen", kYellow))) << session.Screen().Text();
      fs::create_hard_link(place.work / kScratch, place.work / "second name");
    };
    row.status = 5;
    row.report = "Runtime error 005 at 0002:0001.";
    rows.push_back(std::move(row));
  }

  // Special files, which would block the open or never end: refused at once, as a folder is.
  startUpFault(
      "IssueFileIsAFifo",
      [](Place& place) { ASSERT_EQ(mkfifo((place.work / kIssue).c_str(), 0666), 0); }, 5,
      "Runtime error 005 at 0001:0001.");
  startUpFault(
      "IssueFileIsADevice",
      [](Place& place) { fs::create_symlink("/dev/zero", place.work / kIssue); }, 5,
      "Runtime error 005 at 0001:0001.");
  startUpFault(
      "ScratchFileIsAFifo",
      [](Place& place) {
        WriteStandardIssue(place);
        ASSERT_EQ(mkfifo((place.work / kScratch).c_str(), 0666), 0);
      },
      5, "Runtime error 005 at 0002:0002.");
  startUpFault(
      "ScratchFileIsAFifoThatSomethingReads",
      [](Place& place) {
        WriteStandardIssue(place);
        const fs::path fifo = place.work / kScratch;
        ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
        place.handles.push_back(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
      },
      5, "Runtime error 005 at 0002:0002.")
      ->afterwards = [](const Place& place) {
    char byte = 0;
    EXPECT_LE(read(place.handles.front(), &byte, 1), 0) << "something was written into the FIFO";
  };
  startUpFault(
      "ScratchFileIsASocket",
      [](Place& place) {
        WriteStandardIssue(place);
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        place.handles.push_back(socket);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (place.work / kScratch).string();
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
      },
      5, "Runtime error 005 at 0002:0002.");

  // A second reader started in the folder of a first one, which is in a viewer: the second is
  // refused at its first section and says why on standard error; the first reads on and ends
  // as usual.
  {
    Row row;
    row.name = "SecondReaderInTheSameFolder";
    row.prepare = [](Place& place) {
      WriteStandardIssue(place);
      const std::string program = place.program.string();
      place.otherReader = std::make_unique<PtySession>(OptionsFor(place, "first.raw"), [&program] {
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        return 127;
      });
      InArticleViewer(*place.otherReader);
    };
    row.status = 5;
    row.report = "Runtime error 005 at 0002:0002.";
    row.catchStandardError = true;
    row.afterwards = [](Place& place) {
      EXPECT_EQ(testing::ReadFile(place.standardError),
                "vexlor: another reader has " + kScratch + " open in this folder.\n");
      PtySession& first = *place.otherReader;
      first.Send("q");
      ASSERT_TRUE(first.WaitFor(testing::ShownIn("=Main= screen", kYellow)))
          << first.Screen().Text();
      first.Send("P\r");
      ASSERT_TRUE(first.WaitFor(testing::ShownIn("=Fex-01= 1", kLightGrey)))
          << first.Screen().Text();
      first.Send("q");
      ASSERT_TRUE(first.WaitFor(testing::ShownIn("=Main= screen", kYellow)))
          << first.Screen().Text();
      first.Send("q");
      EXPECT_EQ(testing::ExitStatus(first.WaitForExit()), 0) << first.Screen().Text();
      EXPECT_FALSE(first.Screen().Contains("Runtime error")) << first.Screen().Text();
      EXPECT_FALSE(fs::exists(place.work / kScratch)) << "the first reader did not erase it";
    };
    rows.push_back(std::move(row));
  }

  // One page of tmpfs, all of it taken by the issue file: the intro's copy, smaller than the
  // write buffer, fails when it is flushed.
  startUpFault(
      "DiskFullWhileTheScratchFileIsWritten",
      [](Place& place) {
        std::string issue = "=Intro=\r\n";
        for (int line = 0; line < 40; ++line)
          issue += " intro line " + std::string(60, 'i') + "\r\n";
        issue += "=End=\r\n=Main=\r\n main\r\n=End=\r\n";
        place.issue = issue;
      },
      101, "Runtime error 101 at 0002:0008.")
      ->smallDisk = true;
  startUpFault("NoFileHandleFree", WriteStandardIssue, 4, "Runtime error 004 at 0002:0002.")
      ->findFileLimit = true;

  // Ctrl-C, typed as the byte 3, wherever the reader is.
  const auto breakRow = [&rows](const std::string& name,
                                const std::function<void(PtySession&)>& before) {
    Row row;
    row.name = name;
    row.prepare = WriteStandardIssue;
    row.drive = [before](PtySession& session, Place&) {
      before(session);
      if (::testing::Test::HasFatalFailure()) return;
      session.Send("\x03");
    };
    row.status = 255;
    row.showsBreak = true;
    rows.push_back(std::move(row));
  };
  breakRow("CtrlCAtTheIntro", AtIntro);
  breakRow("CtrlCInTheMenu", AtMenu);
  breakRow("CtrlCInThePageViewer", InPageViewer);
  breakRow("CtrlCInTheArticleViewer", InArticleViewer);
  breakRow("CtrlCWhileTheIntroFadesIn", [](PtySession& session) {
    ASSERT_TRUE(session.WaitFor(Fading("=Intro= screen", kYellow))) << session.Screen().Text();
  });
  breakRow("CtrlCWhileTheIntroFadesOut", [](PtySession& session) {
    AtIntro(session);
    if (::testing::Test::HasFatalFailure()) return;
    session.Send("x");
    ASSERT_TRUE(session.WaitFor(Fading("=Intro= screen", kYellow))) << session.Screen().Text();
  });
  breakRow("CtrlCWhileTheViewerFadesIn", [](PtySession& session) {
    AtMenu(session);
    session.Send("\r");
    ASSERT_TRUE(session.WaitFor(Fading("=Inter-04= 1", kLightGrey))) << session.Screen().Text();
  });

  // A huge issue file of nothing but zero bytes (sparse, so it takes no room): one endless line,
  // which the reader is still reading when the break comes.
  {
    Row row;
    row.name = "CtrlCWhileAHugeIssueFileIsRead";
    row.prepare = [](Place& place) {
      testing::WriteFile(place.work / kIssue, "");
      fs::resize_file(place.work / kIssue, kTebibyte);
    };
    row.drive = [](PtySession& session, Place&) {
      ASSERT_TRUE(session.WaitFor([&session](const VirtualScreen&) {
        return BytesRead(session.Child()) > (std::uint64_t{64} << 20);
      })) << "the issue file is not being read";
      kill(session.Child(), SIGINT);
    };
    row.status = 255;
    row.showsBreak = true;
    row.afterwards = [](const Place& place) {
      EXPECT_EQ(fs::file_size(place.work / kIssue), kTebibyte);
    };
    rows.push_back(std::move(row));
  }

  // Signals from outside, at the menu.
  const auto signalRow = [&rows](std::string name, int signalNumber, int status, bool showsBreak) {
    Row row;
    row.name = std::move(name);
    row.prepare = WriteStandardIssue;
    row.drive = [signalNumber](PtySession& session, Place&) {
      AtMenu(session);
      if (::testing::Test::HasFatalFailure()) return;
      kill(session.Child(), signalNumber);
    };
    row.status = status;
    row.showsBreak = showsBreak;
    rows.push_back(std::move(row));
  };
  signalRow("SigtermFromOutside", SIGTERM, 128 + SIGTERM, false);
  signalRow("SighupFromOutside", SIGHUP, 128 + SIGHUP, false);
  signalRow("SigintFromOutside", SIGINT, 255, true);

  // Resizes.
  const auto normalRow = [&rows](std::string name, std::function<void(PtySession&, Place&)> drive) {
    Row row;
    row.name = std::move(name);
    row.prepare = WriteStandardIssue;
    row.drive = std::move(drive);
    rows.push_back(std::move(row));
    return &rows.back();
  };
  const auto resize = [](PtySession& session, int height, int width) {
    session.Resize(height, width);
    kill(session.Child(), SIGWINCH);
  };
  normalRow("ResizedDuringAFade", [resize](PtySession& session, Place&) {
    AtIntro(session);
    if (::testing::Test::HasFatalFailure()) return;
    session.Send("x");
    ASSERT_TRUE(session.WaitFor(Fading("=Intro= screen", kYellow))) << session.Screen().Text();
    resize(session, 31, 100);
    // Centred: three rows down, ten columns in, and the parked cursor's column before the text.
    ASSERT_TRUE(session.WaitFor(testing::ShownIn("=Main= screen", kYellow)))
        << session.Screen().Text();
    EXPECT_EQ(session.Screen().RowHolding("=Main= screen"), 3);
    EXPECT_EQ(session.Screen().RowText(3).find("=Main= screen"), 11u);
    EXPECT_TRUE(session.Screen().Contains(Caption(8))) << session.Screen().Text();
    session.Send("q");
  });
  normalRow("ShrunkBelow80x25AndGrownAgain", [resize](PtySession& session, Place&) {
    AtMenu(session);
    if (::testing::Test::HasFatalFailure()) return;
    resize(session, 20, 60);
    ASSERT_TRUE(session.WaitForText("at least 80 x 24")) << session.Screen().Text();
    EXPECT_FALSE(session.Screen().Contains("=Main= screen"));
    // A key typed while the notice is up waits, and acts once the screen is back.
    session.Send("P");
    resize(session, 25, 80);
    ASSERT_TRUE(session.WaitFor(testing::ShownIn("=Main= screen", kYellow)))
        << session.Screen().Text();
    ASSERT_TRUE(session.WaitForText(Caption(9))) << session.Screen().Text();
    EXPECT_FALSE(session.Screen().Contains("at least 80 x 24"));
    session.Send("q");
  });

  // Keys faster than the screen, and bytes that are no keys.
  normalRow("BurstOf200DownKeys", [](PtySession& session, Place&) {
    AtMenu(session);
    if (::testing::Test::HasFatalFailure()) return;
    std::string burst;
    for (int key = 0; key < 200; ++key) burst += "\x1b[B";
    session.Send(burst + "q");
    QuitUntilEnded(session);
  });
  normalRow("HeldDownKeyInTheViewer", [](PtySession& session, Place&) {
    AtMenu(session);
    if (::testing::Test::HasFatalFailure()) return;
    session.Send("\r");
    // A held key repeats: one key per write, while the viewer is still fading in.
    for (int key = 0; key < 60; ++key) session.Send("\x1b[B");
    // However many got through, the page is whole: 17 lines in order from some line on.
    const auto wholePage = [](const VirtualScreen& screen) {
      int top = 0;
      if (std::sscanf(screen.RowText(7).c_str(), "=Inter-04= %d", &top) != 1 || top < 2)
        return false;
      for (int row = 0; row < 17; ++row) {
        int number = 0;
        if (std::sscanf(screen.RowText(7 + row).c_str(), "=Inter-04= %d", &number) != 1 ||
            number != top + row) {
          return false;
        }
      }
      return true;
    };
    ASSERT_TRUE(session.WaitFor(wholePage)) << session.Screen().Text();
    QuitUntilEnded(session);
  });
  normalRow("UnknownEscapeSequences", [](PtySession& session, Place&) {
    AtMenu(session);
    if (::testing::Test::HasFatalFailure()) return;
    const std::string before = session.Screen().Text();
    session.Send("\x1b[99z");
    session.Send("\x1b]0;title\x07");
    session.Send("\x1bP...\x1b\\");
    session.Send("\x1b[12345678901~");
    // Enter opens what is selected once every byte before it was taken: still entry 8 if no
    // byte of those sequences acted as a key (their P, '.' or '~' would have).
    session.Send("\r");
    ASSERT_TRUE(session.WaitFor(testing::ShownIn("=Inter-04= 1", kLightGrey)))
        << session.Screen().Text();
    for (const std::string_view leak : {"99z", "title", "...", "12345678901"}) {
      EXPECT_FALSE(session.Screen().Contains(leak)) << leak;
    }
    session.Send("q");
    ASSERT_TRUE(session.WaitFor(testing::ShownIn("=Main= screen", kYellow)))
        << session.Screen().Text();
    EXPECT_EQ(session.Screen().Text(), before);
    session.Send("q");
  });
  normalRow("Utf8TextInTheMenuAndTheViewers", [](PtySession& session, Place&) {
    AtMenu(session);
    if (::testing::Test::HasFatalFailure()) return;
    session.Send("é");
    session.Send("ü");
    session.Send("€");
    session.Send("P\r");  // entry 9: the letters did not move the menu
    ASSERT_TRUE(session.WaitFor(testing::ShownIn("=Fex-01= 1", kLightGrey)))
        << session.Screen().Text();
    session.Send("éü€");
    session.Send("\x1b[B");
    // Down moved the page by one line: the letters before it neither moved nor left it.
    ASSERT_TRUE(session.WaitFor([](const VirtualScreen& screen) {
      return screen.RowText(7).starts_with("=Fex-01= 2 ");
    })) << session.Screen().Text();
    for (const std::string_view leak : {"é", "ü", "€"})
      EXPECT_FALSE(session.Screen().Contains(leak)) << leak;
    session.Send("q");
    ASSERT_TRUE(session.WaitFor(testing::ShownIn("=Main= screen", kYellow)))
        << session.Screen().Text();
    EXPECT_TRUE(session.Screen().Contains(Caption(9)));
    session.Send("üq");
  });
  return rows;
}

// ---------------------------------------------------------------------------------------------

class FaultMatrix : public ::testing::TestWithParam<Row> {};

TEST_P(FaultMatrix, KeepsItsPromises) {
  const Row& row = GetParam();
  Place place;
  fs::copy_file(VEXLOR_PROGRAM, place.program);
  row.prepare(place);

  ProgramRun run;
  if (row.findFileLimit && kAddressSanitizer) {
    // Their checks test memory through a pipe, which a low open-file limit denies them: they
    // then report errors of their own before the program gets to its files.
    GTEST_SKIP() << "no low open-file limit under AddressSanitizer and UndefinedBehaviorSanitizer";
  }
  if (row.findFileLimit) {
    // The lowest limit at which the issue file still opens, found by trying: below it the front
    // end, or the issue file, finds no handle.
    for (int limit = 3; limit <= 64 && !run.waitStatus; ++limit) {
      Start(run, row, place, limit);
      ASSERT_TRUE(run.session->Started());
      const std::optional<int> status = run.session->WaitForExit();
      ASSERT_TRUE(status.has_value()) << "limit " << limit << ":\n" << run.session->Screen().Text();
      if (run.session->Screen().Contains("at 0002:")) run.waitStatus = status;
      ASSERT_FALSE(run.session->Screen().Contains("=Intro= screen"))
          << "no limit made the scratch file fail";
    }
    ASSERT_TRUE(run.waitStatus.has_value());
  } else {
    Start(run, row, place, 0);
    ASSERT_TRUE(run.session->Started());
    if (row.drive) row.drive(*run.session, place);
    run.waitStatus = run.session->WaitForExit();
  }
  PtySession& session = *run.session;
  ASSERT_TRUE(run.waitStatus.has_value()) << "still running:\n" << session.Screen().Text();
  if (row.smallDisk && testing::ExitStatus(*run.waitStatus) == kCannotSetUp) {
    GTEST_SKIP()
        << "no private mount namespace with a tmpfs of our own here (needs root or CAP_SYS_ADMIN)";
  }
  ASSERT_NE(testing::ExitStatus(*run.waitStatus), kCannotSetUp)
      << "the child could not set itself up";
  ASSERT_NE(testing::ExitStatus(*run.waitStatus), kIssueChanged) << "the issue file changed";

  EXPECT_EQ(testing::ExitStatus(*run.waitStatus), row.status) << session.Screen().Text();
  const std::string& output = session.Output();
  if (row.report.empty()) {
    EXPECT_EQ(output.find("Runtime error"), std::string::npos) << session.Screen().Text();
  } else {
    // On a line of its own, after everything else, and readable on the screen.
    EXPECT_NE(output.find("\r\n" + row.report + "\r\n"), std::string::npos)
        << session.Screen().Text();
    EXPECT_TRUE(session.Screen().Contains(row.report)) << session.Screen().Text();
  }
  if (row.showsBreak) {
    const int breakRow = session.Screen().RowHolding("^C");
    EXPECT_GE(breakRow, 0) << session.Screen().Text();
    if (breakRow >= 0) {
      const auto column = static_cast<int>(session.Screen().RowText(breakRow).find("^C"));
      const VirtualScreen::ShownCell caret = session.Screen().At(breakRow, column);
      EXPECT_FALSE(session.Screen().ToRgb(caret.foreground) ==
                   session.Screen().ToRgb(caret.background))
          << "^C is drawn in its background colour";
    }
  }

  EXPECT_TRUE(testing::SameModes(session.ModesBefore(), session.ModesNow()))
      << "terminal modes not restored";
  ExpectTerminalHandedBack(output);
  EXPECT_TRUE(session.Screen().CursorVisible());
  EXPECT_EQ(testing::StrayControlByte(output, "\r\n\b\a"), "");

  EXPECT_EQ(ProcessesInSession(session.Child()), std::vector<pid_t>{}) << "processes left behind";
  const fs::path audio = place.audio / "audio.raw";
  if (fs::exists(audio)) {
    const auto size = fs::file_size(audio);
    usleep(200'000);
    EXPECT_EQ(fs::file_size(audio), size) << "sound still being written after the end";
  }
  if (!place.issue.empty() && !row.smallDisk) {
    // A row may have taken away even its owner's right to read it.
    std::error_code ignored;
    fs::permissions(place.work / kIssue, fs::perms::owner_read, fs::perm_options::add, ignored);
    EXPECT_TRUE(testing::ReadFile(place.work / kIssue) == place.issue) << "the issue file changed";
  }
  // Only the normal end erases the scratch file; a fault leaves whatever there was.
  if (row.status == 0) {
    EXPECT_FALSE(fs::exists(place.work / kScratch)) << "the scratch file was not erased";
  }
  if (row.afterwards) row.afterwards(place);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& param) {
                           return param.param.name;
                         });

}  // namespace
}  // namespace vexlor
