#pragma once
// The host that shows the program in a window, as a VGA monitor showed the text mode, and takes
// its keys there (see vga_raster.h for the picture, window_keys.h for the keys).
//
// Without a scale the window opens at the largest whole scale at which the picture, in the 4:3
// shape of a VGA monitor, fits the desktop's usable area with the window manager's frame around
// it; it can be resized, and the picture keeps that shape, centred on black. With scale N (1 to 8)
// the window is fixed at 720N x 400N, each VGA pixel an N x N square. Alt+Enter and F11 switch full
// screen on and off; full screen shows the 4:3 shape. The picture is drawn in the display's real
// pixels, sharp at any size.
//
// A frame is presented only when the picture changed (the screen, the DAC, the cursor's blink,
// the window's size): between them the host sleeps. Closing the window, or the desktop destroying
// it, ends the program at once with status 129, as a hang-up of a terminal does; so does the
// display server's end, with a note that says so. SIGINT is Ctrl-Break; SIGTERM and SIGHUP
// end the program with status 128 + signal. While open, standard error goes to /dev/null so no
// library's messages reach the person's terminal. Only one WindowHost can be open at a time.

#include <cstdint>
#include <string>

#include "frontends/vga/vga_raster.h"
#include "frontends/window/screen_painter.h"
#include "machine/console.h"
#include "machine/dac.h"
#include "machine/host.h"
#include "machine/program.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
union SDL_Event;

namespace vexlor {

// Whether a display to open a window on is named (DISPLAY or WAYLAND_DISPLAY set).
[[nodiscard]] bool WindowDisplayAvailable();

class WindowHost : public Host {
 public:
  // 0: fitted to the desktop and resizable; 1 to 8: that fixed scale.
  explicit WindowHost(int scale = 0);
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;
  ~WindowHost() override;

  // False, with nothing changed, when no window can be opened; OpenError() then says why.
  [[nodiscard]] bool Open();
  [[nodiscard]] const std::string& OpenError() const { return openError_; }
  // Writes a run-time error report to standard output and shows it in the window, on the line
  // below the last screen, until a key or the close button; then closes the window.
  void Close(const ProgramExit& outcome);

  void WaitForInput() override;
  void Pause(unsigned pauseMs) override;
  std::uint32_t TimeOfDayMs() override;
  [[nodiscard]] bool PlaysAudio() const override { return true; }

 private:
  // Shows the screen in those colours, if anything of the picture changed.
  void Present(const ConsoleModel& console, const ScreenPalette& palette);
  // The two ways a picture reaches the display: through the renderer (a graphics card's), or
  // copied into the window's own pixels, of which only the changed part is sent.
  void PresentRendered(const PixelRect& changed);
  void PresentInWindowPixels(const PixelRect& changed);
  // Waits for events until deadlineNs (monotonic; 0: none) or the cursor's next blink, and
  // takes in what came.
  void AwaitEvents(std::uint64_t deadlineNs);
  void TakeEvent(const SDL_Event& event);
  // Fits the picture to the window's present size in pixels.
  void TakeOutputSize();
  void ToggleFullScreen();
  // Sizes and places the window, frame and all, in the desktop's usable area, once the window
  // manager has framed it.
  void FitFrameToDesktop();
  // Whether the window was closed, destroyed or lost with its display; then ends the program.
  [[nodiscard]] bool Ended() const;
  void EndIfGone() const;
  void TearDown();

  int scale_ = 0;
  bool open_ = false;
  std::string openError_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;  // the picture, with a renderer
  SDL_Surface* source_ = nullptr;   // the painter's picture, without one
  ScreenPainter painter_;
  PixelRect picture_{};  // where the picture stands in the window, in pixels
  bool fillsWindow_ = false;
  PixelRect desktop_{};  // the desktop's usable area, where a fitted window goes
  bool fitPending_ = false;
  std::uint64_t startNs_ = 0;
  bool sizeChanged_ = true;
  bool redraw_ = true;
  bool hidden_ = false;
  bool closeRequested_ = false;
  bool keyPressed_ = false;  // a key went down since the flag was cleared
};

}  // namespace vexlor
