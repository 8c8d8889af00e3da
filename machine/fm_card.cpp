/*
 * Keeps one pointer to the installed card and falls back on a silent one, so callers can give
 * orders without a null check.
 */
#include "machine/fm_card.h"

namespace vexlor {
namespace {

class NoCard final : public FmCard {
 public:
  bool Detect() override { return false; }
  void StartSong(const SongImage& /*song*/) override {}
  void FadeSong() override {}
  void StopSong() override {}
  void Hold(bool /*held*/) override {}
  void Mute() noexcept override {}
};

NoCard noCard;
FmCard* installedCard = nullptr;

}  // namespace

FmCard& CurrentFmCard() { return installedCard != nullptr ? *installedCard : noCard; }
// The card is borrowed, so it must outlive its time here.
void InstallFmCard(FmCard* card) { installedCard = card; }

}  // namespace vexlor
