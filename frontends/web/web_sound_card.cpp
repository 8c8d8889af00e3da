#include "frontends/web/web_sound_card.h"

#include <emscripten.h>

// clang-format off
EM_JS(int, vexlor_sound_present, (), {
  return Module.page.sound.present() ? 1 : 0;
});
EM_JS(void, vexlor_sound_start, (const std::uint8_t* bytes, int size), {
  Module.page.sound.start(HEAPU8.slice(bytes, bytes + size));
});
EM_JS(void, vexlor_sound_order, (const char* order, int value), {
  Module.page.sound.order(UTF8ToString(order), value);
});
// Resolves once the worklet has played the stop's ramp, or at once when nothing plays.
EM_ASYNC_JS(void, vexlor_sound_stop, (), {
  await Module.page.sound.stop();
});
// clang-format on

namespace vexlor {
namespace {

class WebCard final : public FmCard {
 public:
  bool Detect() override { return vexlor_sound_present() != 0; }
  void StartSong(const SongImage& song) override { vexlor_sound_start(song.bytes, song.size); }
  void FadeSong() override { vexlor_sound_order("fade", 0); }
  void StopSong() override { vexlor_sound_stop(); }
  void Hold(bool held) override { vexlor_sound_order("hold", held ? 1 : 0); }
  void Mute() noexcept override { vexlor_sound_order("mute", 0); }
};

WebCard card;

}  // namespace

FmCard& WebSoundCard() { return card; }

}  // namespace vexlor
