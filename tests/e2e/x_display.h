#pragma once
// A display for the window's tests: an Xvfb server of the test's own on a free display number,
// a connection of the test's own to it to find a program's window and read its pixels back, and
// a process run with its standard output and error caught. Waits poll until a condition holds
// or a generous time runs out, so tests depend on what appears, never on how fast.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "machine/dac.h"

namespace vexlor::testing {

inline constexpr int kDisplayPatienceMs = 20000;

// Calls condition every few milliseconds until it holds; false if it never did in time.
inline bool Eventually(const std::function<bool()>& condition, int timeoutMs = kDisplayPatienceMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// An Xvfb server, started on the first free display number and stopped with the object.
class XvfbServer {
 public:
  explicit XvfbServer(int widthPx = 1920, int heightPx = 1200) {
    std::array<int, 2> ready{};
    if (pipe(ready.data()) != 0) return;
    const std::string screen = std::to_string(widthPx) + "x" + std::to_string(heightPx) + "x24";
    const std::string readyFd = std::to_string(ready[1]);
    pid_ = fork();
    if (pid_ == 0) {
      // The server goes with the test, however the test ends.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      close(ready[0]);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execlp("Xvfb", "Xvfb", "-displayfd", readyFd.c_str(), "-screen", "0", screen.c_str(),
             "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    // Xvfb writes the display number once it takes connections.
    std::string number;
    pollfd readable{ready[0], POLLIN, 0};
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kDisplayPatienceMs);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      if (poll(&readable, 1, 100) <= 0) continue;
      char byte = 0;
      if (read(ready[0], &byte, 1) != 1) break;
      number += byte;
    }
    close(ready[0]);
    if (number.find('\n') != std::string::npos) name_ = ":" + number.substr(0, number.find('\n'));
  }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  ~XvfbServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

  // ":N", or empty when the server did not start.
  [[nodiscard]] const std::string& Name() const { return name_; }

  // Ends the server at once, as a crash would, under whatever is connected to it.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// The test's own connection to the display. Windows come and go under it: a request about one
// that has just gone fails quietly.
class XClient {
 public:
  explicit XClient(const std::string& displayName) : display_(XOpenDisplay(displayName.c_str())) {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    // A server that dies under a test ends the connection, not the test.
    XSetIOErrorHandler([](Display*) { return 0; });
    if (display_ != nullptr) {
      XSetIOErrorExitHandler(
          display_, [](Display*, void*) {}, nullptr);
    }
  }
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;
  ~XClient() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  [[nodiscard]] bool Connected() const { return display_ != nullptr; }

  // The top-level window that process pid made and mapped, found by its _NET_WM_PID; inside the
  // frame a window manager put it in, if one did.
  [[nodiscard]] std::optional<Window> WindowOf(pid_t pid) const {
    return WindowOf(pid, DefaultRootWindow(display_), 2);
  }

  // Whether a window manager runs on the display (it names itself on the root window).
  [[nodiscard]] bool WindowManagerRunning() const {
    return !Cardinals(DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty();
  }

  // Where the window's own area stands on the screen, and the frame around it (top, left,
  // bottom, right; all 0 without one).
  struct Placement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int frameTop = 0;
    int frameLeft = 0;
    int frameBottom = 0;
    int frameRight = 0;
  };
  [[nodiscard]] Placement PlacementOf(Window window) const {
    Placement placement;
    std::tie(placement.width, placement.height) = SizeOf(window);
    Window child = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &placement.x,
                          &placement.y, &child);
    const std::vector<unsigned long> extents = Cardinals(window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (extents.size() == 4) {
      placement.frameLeft = static_cast<int>(extents[0]);
      placement.frameRight = static_cast<int>(extents[1]);
      placement.frameTop = static_cast<int>(extents[2]);
      placement.frameBottom = static_cast<int>(extents[3]);
    }
    return placement;
  }

  // What a desktop's "close window" does to a program that does not answer: destroys it.
  void Destroy(Window window) const {
    XDestroyWindow(display_, window);
    XSync(display_, False);
  }

 private:
  std::vector<unsigned long> Cardinals(Window window, const char* name, Atom type) const {
    std::vector<unsigned long> values;
    Atom actualType = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, 16, False, type,
                           &actualType, &format, &items, &after, &value) == Success &&
        value != nullptr && format == 32) {
      const auto* longs = reinterpret_cast<const unsigned long*>(value);
      values.assign(longs, longs + items);
    }
    if (value != nullptr) XFree(value);
    return values;
  }

  std::optional<Window> WindowOf(pid_t pid, Window parentWindow, int depth) const {
    const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::optional<Window> found;
    if (XQueryTree(display_, parentWindow, &root, &parent, &children, &count) == 0) {
      return found;
    }
    for (unsigned i = 0; i < count && !found; ++i) {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0;
      unsigned long after = 0;
      unsigned char* value = nullptr;
      if (XGetWindowProperty(display_, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                             &format, &items, &after, &value) == Success &&
          value != nullptr) {
        XWindowAttributes attributes{};
        if (items == 1 &&
            *reinterpret_cast<unsigned long*>(value) == static_cast<unsigned long>(pid) &&
            XGetWindowAttributes(display_, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable) {
          found = children[i];
        }
      }
      if (value != nullptr) XFree(value);
      if (!found && depth > 1) found = WindowOf(pid, children[i], depth - 1);
    }
    if (children != nullptr) XFree(children);
    return found;
  }

 public:
  // The window's size in pixels.
  [[nodiscard]] std::pair<int, int> SizeOf(Window window) const {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    return {attributes.width, attributes.height};
  }

  // The window's pixels, row by row; empty when they cannot be read.
  [[nodiscard]] std::vector<Rgb> Pixels(Window window, int x, int y, int width, int height) const {
    std::vector<Rgb> pixels;
    XImage* image = XGetImage(display_, window, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    const auto channel = [](unsigned long value, unsigned long mask) {
      if (mask == 0) return std::uint8_t{0};
      while ((mask & 1) == 0) {
        mask >>= 1;
        value >>= 1;
      }
      return static_cast<std::uint8_t>((value & mask) * 255 / mask);
    };
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        const unsigned long value = XGetPixel(image, column, row);
        pixels.push_back(Rgb{channel(value, image->red_mask), channel(value, image->green_mask),
                             channel(value, image->blue_mask)});
      }
    }
    XDestroyImage(image);
    return pixels;
  }

  // What a window manager sends when the close button is pressed: WM_DELETE_WINDOW.
  void RequestClose(Window window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
  }

  void Resize(Window window, int width, int height) const {
    XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(display_);
  }

  // Gives the window the keyboard, so that keys typed through XTEST reach it.
  void Focus(Window window) const {
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XSync(display_, False);
  }

 private:
  Display* display_ = nullptr;
};

// A process with its standard input on /dev/null and its standard output and error caught.
class CaughtProcess {
 public:
  // Runs body in a child process in directory, with the environment changed as given (an empty
  // value unsets); its result is the child's exit status.
  CaughtProcess(const std::string& directory,
                const std::vector<std::pair<std::string, std::string>>& environment,
                const std::function<int()>& body) {
    std::array<int, 2> output{};
    std::array<int, 2> errors{};
    if (pipe(output.data()) != 0 || pipe(errors.data()) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, STDIN_FILENO);
      dup2(output[1], STDOUT_FILENO);
      dup2(errors[1], STDERR_FILENO);
      for (const int fd : {null, output[0], output[1], errors[0], errors[1]}) close(fd);
      if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
      for (const auto& [name, value] : environment) {
        if (value.empty()) {
          unsetenv(name.c_str());
        } else {
          setenv(name.c_str(), value.c_str(), 1);
        }
      }
      _exit(body());
    }
    close(output[1]);
    close(errors[1]);
    output_ = output[0];
    errors_ = errors[0];
    fcntl(output_, F_SETFL, O_NONBLOCK);
    fcntl(errors_, F_SETFL, O_NONBLOCK);
  }
  CaughtProcess(const CaughtProcess&) = delete;
  CaughtProcess& operator=(const CaughtProcess&) = delete;
  ~CaughtProcess() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) close(output_);
    if (errors_ >= 0) close(errors_);
  }

  [[nodiscard]] pid_t Pid() const { return pid_; }
  [[nodiscard]] bool Running() {
    Collect();
    return pid_ > 0 && !status_;
  }
  [[nodiscard]] const std::string& Output() {
    Collect();
    return outputText_;
  }
  [[nodiscard]] const std::string& Errors() {
    Collect();
    return errorText_;
  }

  // The exit status, 1000 + the signal that ended it, or -1 if it did not end in time.
  int WaitForExit(int timeoutMs = kDisplayPatienceMs) {
    Eventually([this]() { return !Running(); }, timeoutMs);
    if (!status_) return -1;
    return WIFSIGNALED(*status_) ? 1000 + WTERMSIG(*status_) : WEXITSTATUS(*status_);
  }

 private:
  void Collect() {
    for (const auto& [fd, text] : {std::pair{output_, &outputText_}, {errors_, &errorText_}}) {
      std::array<char, 4096> bytes{};
      ssize_t count = 0;
      while (fd >= 0 && (count = read(fd, bytes.data(), bytes.size())) > 0)
        text->append(bytes.data(), static_cast<std::size_t>(count));
    }
    int status = 0;
    if (pid_ > 0 && !status_ && waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      Collect();
    }
  }

  pid_t pid_ = -1;
  int output_ = -1;
  int errors_ = -1;
  std::string outputText_;
  std::string errorText_;
  std::optional<int> status_;
};

// Replaces the process with the program of command[0] (looked up in PATH); 127 if it cannot.
inline int Exec(const std::vector<std::string>& command) {
  std::vector<char*> arguments;
  arguments.reserve(command.size() + 1);
  for (const std::string& argument : command)
    arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  execvp(arguments[0], arguments.data());
  return 127;
}

// Runs a program of the X tools (xdotool) on the display; true when it succeeded.
inline bool RunOnDisplay(const std::string& displayName, const std::vector<std::string>& command) {
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    setenv("DISPLAY", displayName.c_str(), 1);
    _exit(Exec(command));
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vexlor::testing
