#pragma once
// The FM card of the browser: the page's sound worklet (site/sound-worklet.js) plays the song
// with the sound engine compiled for it (audio/web/sound_engine.cpp); this card sends it the
// player's orders as messages. Without sound in the page (no audio, or it could not start) the card
// answers as absent and takes every order, silent.

#include "machine/fm_card.h"

namespace vexlor {

FmCard& WebSoundCard();

}  // namespace vexlor
