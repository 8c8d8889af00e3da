#pragma once
// What happens to the window behind SDL's back on X: the display server going away (the
// connection lost) and the window destroyed by another client (a desktop's "close window").
// Xlib's own answer to either is to end the process at once with status 1; watched, each is only
// noted, and the host ends the program as it chooses. Elsewhere than on X nothing is watched.

struct SDL_Window;
union SDL_Event;

namespace vexlor::x11_watch {

// Watches the window from now on; SDL's system events are turned on for it.
void Watch(SDL_Window* window);
// Once the window is gone; Xlib's handlers as before.
void Unwatch();
// Takes in one of SDL's system events.
void TakeSystemEvent(const SDL_Event& event);

// Whether the window's X server offers direct rendering (DRI2 or DRI3), without which OpenGL
// draws in software (Xvfb, a remote display); true off X, where only OpenGL itself can tell.
[[nodiscard]] bool OffersDirectRendering(SDL_Window* window);

[[nodiscard]] bool DisplayLost();
[[nodiscard]] bool WindowDestroyed();

}  // namespace vexlor::x11_watch
