#include "frontends/window/window_host.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <SDL.h>

#include "frontends/common/clock.h"
#include "frontends/common/end_signals.h"
#include "frontends/common/sdl_log.h"
#include "frontends/common/standard_error.h"
#include "frontends/window/window_keys.h"
#include "frontends/window/window_layout.h"
#include "frontends/window/x11_watch.h"
#include "machine/keyboard.h"

namespace vexlor {
namespace {

constexpr std::uint64_t kNsPerMs = 1'000'000;
constexpr int kSmallestWidthPx = 320;
constexpr int kSmallestHeightPx = 240;
constexpr int kStatusClosed = 128 + SIGHUP;

struct sigaction previousBreakHandler {};
int savedStandardError = -1;

void OnBreakSignal(int) { RequestBreak(); }

// SIGINT is Ctrl-Break. Nothing of the window needs putting back at an end signal: the display
// server drops it with the connection, and the sound device goes with the process.
void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnBreakSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &previousBreakHandler);
  end_signals::Install(end_signals::Ending{});
}

void RestoreSignalHandlers() {
  end_signals::Uninstall();
  sigaction(SIGINT, &previousBreakHandler, nullptr);
}

void SilenceStandardError() {
  savedStandardError = standard_error::Save();
  standard_error::Silence();
}

void RestoreStandardError() {
  standard_error::Restore(savedStandardError);
  savedStandardError = -1;
}

void SetHints() {
  // The host owns SIGINT and SIGTERM.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_APP_NAME, "vexlor");
  // A reader is no game: the desktop keeps its compositor and its screen saver.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  // Only a display server makes a window a person can see; SDL's offscreen or console drivers
  // would run the reader unseen. SDL_VIDEODRIVER still chooses, and is checked after.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
  DiscardSdlLog();
}

bool IsWindowDriver(const char* driver) {
  return driver != nullptr &&
         (std::string_view(driver) == "x11" || std::string_view(driver) == "wayland");
}

// Whether the renderer draws through OpenGL on a rasteriser in software, which costs far more
// memory and time than SDL's own software drawing. Its GL context is the current one.
bool RendersOnSoftwareGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr ||
      std::string_view(info.name).find("opengl") == std::string_view::npos)
    return false;
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return false;
  const unsigned char* name = getString(kGlRenderer);
  return name != nullptr && IsSoftwareRasteriser(reinterpret_cast<const char*>(name));
}

// The window's decorations, once the window manager has framed it: zero without one.
Borders BordersOf(SDL_Window* window) {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) return Borders{};
  return Borders{top, left, bottom, right};
}

bool IsModifier(SDL_Keycode key) {
  switch (key) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool WindowDisplayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

WindowHost::WindowHost(int scale) : scale_(std::clamp(scale, 0, kLargestScale)) {}

WindowHost::~WindowHost() {
  if (open_) TearDown();
}

bool WindowHost::Open() {
  if (open_) return false;
  openError_.clear();
  if (!WindowDisplayAvailable()) {
    openError_ = "there is no display (DISPLAY and WAYLAND_DISPLAY are unset)";
    return false;
  }
  SetHints();
  SilenceStandardError();
  InstallSignalHandlers();
  const auto fail = [this](const char* what) {
    openError_ = std::string(what) + ": " + SDL_GetError();
    TearDown();
    return false;
  };
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    openError_ = std::string("the display cannot be reached: ") + SDL_GetError();
    RestoreSignalHandlers();
    RestoreStandardError();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!IsWindowDriver(driver)) {
    openError_ = std::string("the display cannot be reached (SDL offers only its ") +
                 (driver != nullptr ? driver : "unknown") + " video driver)";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    RestoreSignalHandlers();
    RestoreStandardError();
    return false;
  }
  // On X the window's own pixels go to the display as they are, not through a graphics library.
  if (driver != nullptr && std::string_view(driver) == "x11")
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  open_ = true;

  int widthPx = kVgaWidthPx * scale_;
  int heightPx = kVgaHeightPx * scale_;
  // Shown once it can be drawn in: making the renderer may make the window anew.
  Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  SDL_Rect desktop{0, 0, kMonitorWidthPx, kMonitorHeightPx};
  if (scale_ == 0) {
    if (SDL_GetDisplayUsableBounds(0, &desktop) != 0) SDL_GetDisplayBounds(0, &desktop);
    const int fitting = FittingScale(desktop.w, desktop.h);
    widthPx = kMonitorWidthPx * fitting;
    heightPx = kMonitorHeightPx * fitting;
    flags |= SDL_WINDOW_RESIZABLE;
  }
  window_ = SDL_CreateWindow("vexlor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, widthPx,
                             heightPx, flags);
  if (window_ == nullptr) return fail("no window can be made");
  if (scale_ == 0) SDL_SetWindowMinimumSize(window_, kSmallestWidthPx, kSmallestHeightPx);
  // A graphics card scales and presents the picture; drawn in software (by SDL, or by OpenGL on
  // a software rasteriser), the picture goes into the window's own pixels, and only the part
  // that changed goes to the display. A renderer the person names is taken as it is.
  const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const bool rendererNamed = named != nullptr && *named != '\0';
  // Without direct rendering, OpenGL could only draw in software: it is not even tried.
  if (rendererNamed || x11_watch::OffersDirectRendering(window_))
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
  SDL_RendererInfo renderer{};
  if (renderer_ != nullptr && SDL_GetRendererInfo(renderer_, &renderer) == 0 &&
      ((renderer.flags & SDL_RENDERER_SOFTWARE) != 0 ||
       (!rendererNamed && RendersOnSoftwareGl(renderer_)))) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
  }
  if (renderer_ == nullptr && SDL_GetWindowSurface(window_) == nullptr) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) return fail("the window cannot be drawn in");
  }
  // Only now: a renderer may have made the window anew.
  x11_watch::Watch(window_);
  SDL_StartTextInput();

  startNs_ = MonotonicNs();
  sizeChanged_ = true;
  redraw_ = true;
  hidden_ = false;
  closeRequested_ = false;
  keyPressed_ = false;
  painter_.Invalidate();
  Present(Console(), ScreenColours(Dac()));
  SDL_ShowWindow(window_);
  desktop_ = PixelRect{desktop.x, desktop.y, desktop.w, desktop.h};
  fitPending_ = scale_ == 0;
  return true;
}

void WindowHost::FitFrameToDesktop() {
  // A window manager frames the window some time after it is shown, and says how; the window
  // is fitted once, frame and all, when it has. Without one there is no frame and nothing to do.
  const Borders borders = BordersOf(window_);
  if (borders.top == 0 && borders.left == 0 && borders.bottom == 0 && borders.right == 0) return;
  fitPending_ = false;
  const WindowPlace place =
      FittedWindow(desktop_.x, desktop_.y, desktop_.width, desktop_.height, borders);
  int widthPx = 0;
  int heightPx = 0;
  SDL_GetWindowSize(window_, &widthPx, &heightPx);
  if (widthPx != place.widthPx || heightPx != place.heightPx)
    SDL_SetWindowSize(window_, place.widthPx, place.heightPx);
  SDL_SetWindowPosition(window_, place.x, place.y);
}

void WindowHost::TearDown() {
  if (source_ != nullptr) SDL_FreeSurface(source_);
  source_ = nullptr;
  // With the display gone there is nothing left to take down on it, and nothing to ask it.
  if (!x11_watch::DisplayLost()) {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
  }
  x11_watch::Unwatch();
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  // SDL's video stays up until the process ends: taking it down unloads the display libraries,
  // whose own allocations would then look lost to a leak checker, and buys nothing.
  if (open_) RestoreSignalHandlers();
  RestoreStandardError();
  open_ = false;
}

void WindowHost::Close(const ProgramExit& outcome) {
  if (!open_) return;
  if (!outcome.report.empty()) {
    std::fwrite(outcome.report.data(), 1, outcome.report.size(), stdout);
    std::fflush(stdout);
    // The report stays in the window, in the colours the screen was drawn for (a fade may have
    // left it dark), until the person has read it.
    const ConsoleModel shown = WithReport(Console(), outcome.report);
    const ScreenPalette standard = ScreenColours(StandardDac());
    keyPressed_ = false;
    while (!Ended() && !keyPressed_ && !BreakRequested()) {
      Present(shown, standard);
      AwaitEvents(0);
    }
  }
  TearDown();
}

void WindowHost::TakeOutputSize() {
  sizeChanged_ = false;
  int widthPx = 0;
  int heightPx = 0;
  if (renderer_ != nullptr) {
    if (SDL_GetRendererOutputSize(renderer_, &widthPx, &heightPx) != 0) return;
  } else {
    const SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    widthPx = surface->w;
    heightPx = surface->h;
  }
  const bool fullScreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  picture_ = scale_ == 0 || fullScreen
                 ? CentredPicture(widthPx, heightPx, kMonitorShapeWidth, kMonitorShapeHeight)
                 : CentredPicture(widthPx, heightPx, kVgaWidthPx, kVgaHeightPx);
  fillsWindow_ = picture_.width == widthPx && picture_.height == heightPx;
  redraw_ = true;
  if (picture_.Empty()) return;
  const bool sized = picture_.width == painter_.WidthPx() && picture_.height == painter_.HeightPx();
  if (sized && (texture_ != nullptr || source_ != nullptr)) return;
  painter_.SetSize(picture_.width, picture_.height);
  if (renderer_ != nullptr) {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 picture_.width, picture_.height);
    if (texture_ != nullptr) SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    return;
  }
  // The painter's picture, as a surface to copy into the window's pixels from; SDL only reads it.
  if (source_ != nullptr) SDL_FreeSurface(source_);
  source_ = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<Pixel*>(painter_.Pixels().data()), picture_.width, picture_.height, 32,
      picture_.width * static_cast<int>(sizeof(Pixel)), SDL_PIXELFORMAT_XRGB8888);
}

void WindowHost::Present(const ConsoleModel& console, const ScreenPalette& palette) {
  if (hidden_) return;
  if (sizeChanged_) TakeOutputSize();
  if (texture_ == nullptr && source_ == nullptr) return;
  const bool cursorOn = CursorOnAt(MonotonicNs() - startNs_);
  const PixelRect changed = painter_.Paint(console, palette, cursorOn);
  if (changed.Empty() && !redraw_) return;
  if (renderer_ != nullptr) {
    PresentRendered(changed);
  } else {
    PresentInWindowPixels(changed);
  }
  redraw_ = false;
}

void WindowHost::PresentRendered(const PixelRect& changed) {
  if (!changed.Empty()) {
    const SDL_Rect area{changed.x, changed.y, changed.width, changed.height};
    const std::vector<Pixel>& pixels = painter_.Pixels();
    const auto offset =
        static_cast<std::size_t>(changed.y) * static_cast<std::size_t>(painter_.WidthPx()) +
        static_cast<std::size_t>(changed.x);
    SDL_UpdateTexture(texture_, &area, pixels.data() + offset,
                      painter_.WidthPx() * static_cast<int>(sizeof(Pixel)));
  }
  const SDL_Rect place{picture_.x, picture_.y, picture_.width, picture_.height};
  // The black around the picture; none when the picture fills the window.
  if (!fillsWindow_) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer_);
  }
  SDL_RenderCopy(renderer_, texture_, nullptr, &place);
  SDL_RenderPresent(renderer_);
}

void WindowHost::PresentInWindowPixels(const PixelRect& changed) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  PixelRect area = changed;
  if (redraw_) {
    if (!fillsWindow_) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    area = PixelRect{0, 0, picture_.width, picture_.height};
  }
  SDL_Rect from{area.x, area.y, area.width, area.height};
  SDL_Rect to{picture_.x + area.x, picture_.y + area.y, area.width, area.height};
  SDL_BlitSurface(source_, &from, surface, &to);
  if (redraw_) {
    SDL_UpdateWindowSurface(window_);
  } else {
    SDL_UpdateWindowSurfaceRects(window_, &to, 1);
  }
}

void WindowHost::ToggleFullScreen() {
  fitPending_ = false;
  const bool fullScreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_, fullScreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(fullScreen ? SDL_ENABLE : SDL_DISABLE);
  sizeChanged_ = true;
}

void WindowHost::TakeEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      closeRequested_ = true;
      return;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          closeRequested_ = true;
          return;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          sizeChanged_ = true;
          return;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          hidden_ = true;
          return;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          hidden_ = false;
          sizeChanged_ = true;
          return;
        case SDL_WINDOWEVENT_EXPOSED:
          redraw_ = true;
          return;
        default:
          return;
      }
    case SDL_SYSWMEVENT:
      x11_watch::TakeSystemEvent(event);
      return;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      // The texture's pixels are lost: everything is uploaded again.
      painter_.Invalidate();
      redraw_ = true;
      return;
    case SDL_KEYDOWN: {
      if (!IsModifier(event.key.keysym.sym) && event.key.repeat == 0) keyPressed_ = true;
      const KeyPress press = KeyForPress(event.key.keysym.sym, event.key.keysym.mod);
      if (press.kind == KeyPress::Kind::kConsole) DeliverKey(press.key);
      if (press.kind == KeyPress::Kind::kToggleFullScreen && event.key.repeat == 0)
        ToggleFullScreen();
      return;
    }
    case SDL_TEXTINPUT: {
      std::vector<KeyEvent> keys;
      KeysForText(event.text.text, keys);
      for (const KeyEvent& key : keys) DeliverKey(key);
      return;
    }
    default:
      return;
  }
}

void WindowHost::AwaitEvents(std::uint64_t deadlineNs) {
  const std::uint64_t now = MonotonicNs();
  std::uint64_t wakeNs = startNs_ + NextBlinkNs(now - startNs_);
  if (deadlineNs != 0) wakeNs = std::min(wakeNs, deadlineNs);
  const std::uint64_t waitNs = wakeNs > now ? wakeNs - now : 0;
  // A hidden window has no cursor to blink.
  const int timeoutMs =
      hidden_ && deadlineNs == 0 ? -1 : static_cast<int>((waitNs + kNsPerMs - 1) / kNsPerMs);
  SDL_Event event{};
  int got = timeoutMs == 0 ? SDL_PollEvent(&event) : SDL_WaitEventTimeout(&event, timeoutMs);
  while (got != 0) {
    TakeEvent(event);
    got = SDL_PollEvent(&event);
  }
  if (fitPending_ && !Ended()) FitFrameToDesktop();
}

void WindowHost::WaitForInput() {
  Present(Console(), ScreenColours(Dac()));
  while (!KeyPending() && !BreakRequested()) {
    AwaitEvents(0);
    EndIfGone();
    Present(Console(), ScreenColours(Dac()));
  }
}

void WindowHost::Pause(unsigned pauseMs) {
  const std::uint64_t deadlineNs = MonotonicNs() + std::uint64_t{pauseMs} * kNsPerMs;
  Present(Console(), ScreenColours(Dac()));
  while (MonotonicNs() < deadlineNs) {
    AwaitEvents(deadlineNs);
    EndIfGone();
    Present(Console(), ScreenColours(Dac()));
  }
}

bool WindowHost::Ended() const {
  return closeRequested_ || x11_watch::WindowDestroyed() || x11_watch::DisplayLost();
}

void WindowHost::EndIfGone() const {
  // The display server gone is a hang-up of the window's terminal, as it were.
  if (x11_watch::DisplayLost())
    throw ProgramExit{kStatusClosed, {}, "the connection to the display was lost"};
  if (closeRequested_ || x11_watch::WindowDestroyed()) throw ProgramExit{kStatusClosed, {}};
}

std::uint32_t WindowHost::TimeOfDayMs() { return LocalTimeOfDayMs(); }

}  // namespace vexlor
