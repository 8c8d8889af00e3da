#pragma once
// SDL's log, discarded: a reader has no console for a library's messages. Header only, so that
// only what uses SDL needs it.

#include <SDL_log.h>

namespace vexlor {

inline void DiscardSdlLog() {
  SDL_LogSetOutputFunction([](void* /*userdata*/, int /*category*/, SDL_LogPriority /*priority*/,
                              const char* /*message*/) {},
                           nullptr);
}

}  // namespace vexlor
