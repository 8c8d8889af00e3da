// A sound device that never comes: the whole reader on a pseudo-terminal, with a sound server
// that takes the connection and never answers, or SDL's disk driver on a FIFO that nobody reads
// (opening it waits for a reader for ever). Whatever the device does, the intro shows, the keys
// turn the menu and open and leave an entry, and the reader ends as asked: status 0 after 'q',
// Ctrl-Break's status after Ctrl-C, the terminal given back. A device that comes late plays the
// song from its start.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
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
#include "magazine/music/songs.h"
#include "testing/magazine_fixture.h"
#include "testing/pty_harness.h"
#include "tests/music_support.h"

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

// The reader on the development issue in place.work, with the sound device of settings.
std::unique_ptr<PtySession> StartReader(const Place& place,
                                        std::vector<std::pair<std::string, std::string>> settings) {
  EXPECT_TRUE(fs::create_directory(place.work));
  {
    std::ofstream issue(place.work / std::string(kIssueFileName), std::ios::binary);
    issue << testing::DevelopmentIssue();
  }
  testing::PtyOptions options;
  options.directory = place.work.string();
  // One row below the screen, where the cursor is handed back after a break, keeps the `^C` in
  // sight.
  options.rows = 26;
  options.environment = {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}};
  for (auto& setting : settings) options.environment.push_back(std::move(setting));
  return std::make_unique<PtySession>(VEXLOR_PROGRAM, options);
}

// Past the intro to the menu, which turns; an entry is opened and left again.
void ReadAnEntry(PtySession& session) {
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
}

TEST_P(SoundDeviceTest, ReaderGoesOnWithoutTheDeviceAndEndsAsAsked) {
  const Row& row = GetParam();
  Place place;
  const std::unique_ptr<PtySession> reader = StartReader(place, row.device(place));
  PtySession& session = *reader;
  ASSERT_TRUE(session.Started());
  ReadAnEntry(session);
  if (::testing::Test::HasFatalFailure()) return;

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

// The FIFO finds a reader only once the reader is in its menu: the device opens then, and what
// it plays is one of the songs from its first frame on.
TEST(SoundDeviceLateTest, DeviceThatComesLatePlaysTheSongFromItsStart) {
  constexpr int kRateHz = 44100;
  Place place;
  std::vector<std::pair<std::string, std::string>> settings = FifoNobodyReads(place);
  const fs::path fifo = settings.back().second;
  const std::unique_ptr<PtySession> reader = StartReader(place, std::move(settings));
  PtySession& session = *reader;
  ASSERT_TRUE(session.Started());
  ReadAnEntry(session);
  if (::testing::Test::HasFatalFailure()) return;

  // Read until the device closes it: its writes end with the reader.
  const int listener = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(listener, 0);
  std::vector<std::int16_t> heard;
  std::atomic<std::size_t> framesHeard{0};
  std::thread listening([&] {
    std::vector<char> bytes;
    std::vector<char> piece(1 << 16);
    for (;;) {
      pollfd waiting{listener, POLLIN, 0};
      if (poll(&waiting, 1, 100) < 0) break;
      const ssize_t count = read(listener, piece.data(), piece.size());
      if (count == 0) break;  // the writer has closed it
      if (count < 0) continue;
      bytes.insert(bytes.end(), piece.begin(), piece.begin() + count);
      framesHeard.store(bytes.size() / 4);
    }
    heard.resize(bytes.size() / 2);
    std::memcpy(heard.data(), bytes.data(), heard.size() * 2);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (framesHeard.load() < std::size_t{kRateHz} && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::size_t framesBeforeTheEnd = framesHeard.load();
  session.Send("q");
  EXPECT_EQ(testing::ExitStatus(session.WaitForExit()), 0) << session.Screen().Text();
  listening.join();
  close(listener);
  ASSERT_GE(framesBeforeTheEnd, std::size_t{kRateHz}) << "the device never played";

  const auto firstSound = [](const std::vector<std::int16_t>& samples) {
    return static_cast<std::size_t>(
               std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; }) -
               samples.begin()) /
           2;
  };
  const std::size_t heardFrom = firstSound(heard);
  ASSERT_LT(heardFrom, heard.size() / 2) << "only silence was played";
  const std::size_t compared = kRateHz / 5;
  int song = -1;
  for (int candidate = 0; candidate < kSongCount && song < 0; ++candidate) {
    const std::vector<std::int16_t> reference =
        testing::RenderedFromStart(SongAt(candidate), kRateHz, kRateHz);
    const std::size_t referenceFrom = firstSound(reference);
    if (2 * (heardFrom + compared) > heard.size() || referenceFrom + compared > kRateHz) continue;
    if (std::equal(heard.begin() + static_cast<std::ptrdiff_t>(2 * heardFrom),
                   heard.begin() + static_cast<std::ptrdiff_t>(2 * (heardFrom + compared)),
                   reference.begin() + static_cast<std::ptrdiff_t>(2 * referenceFrom)))
      song = candidate;
  }
  EXPECT_GE(song, 0) << "what the late device played is no song from its start";
}

}  // namespace
}  // namespace vexlor
