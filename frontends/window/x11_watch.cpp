#include "frontends/window/x11_watch.h"

#include <X11/Xlib.h>
#include <cstring>
#include <initializer_list>

#include <SDL.h>
#include <SDL_syswm.h>

namespace vexlor::x11_watch {
namespace {

Display* display = nullptr;
Window window = 0;
bool lost = false;
bool destroyed = false;
XErrorHandler previousErrorHandler = nullptr;

// Called by Xlib instead of exit(1) once a connection is gone; from then on Xlib leaves that
// connection alone and every request on it does nothing.
void OnConnectionLost(Display* /*gone*/, void* /*userData*/) { lost = true; }

// Xlib's own handler of a lost connection ends the process. SDL and the graphics libraries may
// hold connections of their own to the same display, so every one that breaks is let go; the
// handler stays for the process's life, as those connections do.
int OnIoError(Display* gone) {
  XSetIOErrorExitHandler(gone, OnConnectionLost, nullptr);
  lost = true;
  return 0;
}

// Whether a connection goes to the window's display server: SDL keeps a second one of its own,
// on which it wakes its event wait by sending the window an event.
bool ToOurServer(Display* connection) {
  return connection == display || (display != nullptr && std::strcmp(DisplayString(connection),
                                                                     DisplayString(display)) == 0);
}

// A request about the window after another client destroyed it fails, on any connection to its
// server; that is no fault of ours.
int OnError(Display* from, XErrorEvent* error) {
  const bool aboutOurWindow = ToOurServer(from) && error->resourceid == window &&
                              (error->error_code == BadWindow || error->error_code == BadDrawable);
  if (aboutOurWindow || (from == display && destroyed)) {
    destroyed = true;
    return 0;
  }
  return previousErrorHandler != nullptr ? previousErrorHandler(from, error) : 0;
}

}  // namespace

void Watch(SDL_Window* sdlWindow) {
  SDL_SysWMinfo info{};
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(sdlWindow, &info) == SDL_FALSE || info.subsystem != SDL_SYSWM_X11) return;
  display = info.info.x11.display;
  window = info.info.x11.window;
  lost = false;
  destroyed = false;
  XSetIOErrorExitHandler(display, OnConnectionLost, nullptr);
  XSetIOErrorHandler(OnIoError);
  previousErrorHandler = XSetErrorHandler(OnError);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void Unwatch() {
  if (display == nullptr) return;
  SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
  // The errors of the window's last requests arrive first, while they are still ours to drop.
  if (!lost) XSync(display, False);
  XSetErrorHandler(previousErrorHandler);
  previousErrorHandler = nullptr;
  display = nullptr;
  window = 0;
}

void TakeSystemEvent(const SDL_Event& event) {
  const SDL_SysWMmsg* message = event.syswm.msg;
  if (display == nullptr || message == nullptr || message->subsystem != SDL_SYSWM_X11) return;
  const XEvent& xEvent = message->msg.x11.event;
  if (xEvent.type == DestroyNotify && xEvent.xdestroywindow.window == window) destroyed = true;
}

bool OffersDirectRendering(SDL_Window* sdlWindow) {
  SDL_SysWMinfo info{};
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(sdlWindow, &info) == SDL_FALSE || info.subsystem != SDL_SYSWM_X11)
    return true;
  for (const char* extension : {"DRI3", "DRI2"}) {
    int opcode = 0;
    int firstEvent = 0;
    int firstError = 0;
    if (XQueryExtension(info.info.x11.display, extension, &opcode, &firstEvent, &firstError) != 0)
      return true;
  }
  return false;
}

bool DisplayLost() { return lost; }
bool WindowDestroyed() { return destroyed; }

}  // namespace vexlor::x11_watch
