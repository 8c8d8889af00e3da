// A sound device that never comes: the whole reader on a pseudo-terminal, with a sound server
// that takes the connection and never answers, or SDL's disk driver on a FIFO that nobody reads
// (opening it waits for a reader for ever). Whatever the device does, the intro shows, the keys
// turn the menu and open and leave an entry, and the reader ends as asked: status 0 after 'q',
// Ctrl-Break's status after Ctrl-C, the terminal given back.

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "machine/run_error.h"
#include "testing/magazine_fixture.h"
#include "testing/pty_harness.h"

namespace vexlor {
namespace {

namespace fs = std::filesystem;
using testing::PtySession;

constexpr Rgb kYellow{255, 255, 85};      // the development issue's screens, @X0E
constexpr Rgb kLightGrey{170, 170, 170};  // viewer text

// A Unix socket that takes every connection and never says a word, as a sound server that has
// hung does. Connections are held open until it ends.
class SilentServer {
 public:
  explicit SilentServer(const fs::path& path) {
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    if (listener_ < 0 || name.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0)
      return;
    listening_ = true;
    acceptor_ = std::thread([this] {
      while (!stop_.load()) {
        pollfd waiting{listener_, POLLIN, 0};
        if (poll(&waiting, 1, 20) <= 0) continue;
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) connections_.push_back(connection);
      }
    });
  }
  ~SilentServer() {
    stop_.store(true);
    if (acceptor_.joinable()) acceptor_.join();
    for (const int connection : connections_) close(connection);
    if (listener_ >= 0) close(listener_);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  [[nodiscard]] bool Listening() const { return listening_; }

 private:
  int listener_ = -1;
  bool listening_ = false;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::vector<int> connections_;  // the acceptor's
};

// Where the reader runs, and the device that does not answer.
struct Place {
  testing::TempFolder base;
  fs::path work = base.Path() / "work";
  std::unique_ptr<SilentServer> server;
};

struct Row {
  std::string name;
  // Makes the device that never answers; the environment that points SDL at it.
  std::function<std::vector<std::pair<std::string, std::string>>(Place&)> device;
  std::string ending;  // the bytes that end the reader, typed in the menu
  int status = 0;
};

std::ostream& operator<<(std::ostream& out, const Row& row) { return out << row.name; }

std::vector<std::pair<std::string, std::string>> FifoNobodyReads(Place& place) {
  const fs::path fifo = place.base.Path() / "sound.fifo";
  EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  return {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", fifo.string()}};
}

std::vector<std::pair<std::string, std::string>> ServerThatNeverAnswers(Place& place) {
  const fs::path socketPath = place.base.Path() / "native";
  place.server = std::make_unique<SilentServer>(socketPath);
  EXPECT_TRUE(place.server->Listening());
  return {{"SDL_AUDIODRIVER", "pulseaudio"},
          {"PULSE_SERVER", "unix:" + socketPath.string()},
          {"PULSE_COOKIE", (place.base.Path() / "cookie").string()}};
}

// clang-format off
const Row kRows[] = {
    {"FifoNobodyReadsThenQuit",         FifoNobodyReads,        "q",    0},
    {"FifoNobodyReadsThenCtrlC",        FifoNobodyReads,        "\x03", kExitBreak},
    {"ServerThatNeverAnswersThenQuit",  ServerThatNeverAnswers, "q",    0},
    {"ServerThatNeverAnswersThenCtrlC", ServerThatNeverAnswers, "\x03", kExitBreak},
};
// clang-format on

class SoundDeviceTest : public ::testing::TestWithParam<Row> {};

TEST_P(SoundDeviceTest, ReaderGoesOnWithoutTheDeviceAndEndsAsAsked) {
  const Row& row = GetParam();
  Place place;
  ASSERT_TRUE(fs::create_directory(place.work));
  {
    std::ofstream issue(place.work / std::string(kIssueFileName), std::ios::binary);
    issue << testing::DevelopmentIssue();
  }
  testing::PtyOptions options;
  options.directory = place.work.string();
  options.environment = {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}};
  for (auto& setting : row.device(place)) options.environment.push_back(std::move(setting));

  PtySession session(VEXLOR_PROGRAM, options);
  ASSERT_TRUE(session.Started());
  ASSERT_TRUE(session.WaitFor(testing::ShownIn("=Intro= screen", kYellow)))
      << "no intro: " << session.Screen().Text();
  session.Send(" ");
  ASSERT_TRUE(session.WaitFor(testing::ShownIn("=Main= screen", kYellow)))
      << session.Screen().Text();
  // The menu starts at entry 8; Down turns it to entry 9, whose article Enter opens.
  session.Send("\x1b[B");
  ASSERT_TRUE(session.WaitForText(testing::PrintedEntryNumber(9).caption))
      << session.Screen().Text();
  session.Send("\r");
  ASSERT_TRUE(session.WaitFor(testing::ShownIn("=Fex-01= 1", kLightGrey)))
      << session.Screen().Text();
  session.Send("q");
  ASSERT_TRUE(session.WaitFor(testing::ShownIn("=Main= screen", kYellow)))
      << session.Screen().Text();

  session.Send(row.ending);
  EXPECT_EQ(testing::ExitStatus(session.WaitForExit()), row.status) << session.Screen().Text();
  if (row.status == 0) {
    EXPECT_TRUE(session.Screen().Contains("=Endscreen= screen")) << session.Screen().Text();
  } else {
    EXPECT_TRUE(session.Screen().Contains("^C")) << session.Screen().Text();
  }
  testing::ExpectModesRestored(session);
}

std::string RowName(const ::testing::TestParamInfo<Row>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(DevicesThatNeverAnswer, SoundDeviceTest, ::testing::ValuesIn(kRows),
                         RowName);

}  // namespace
}  // namespace vexlor
