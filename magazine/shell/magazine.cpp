/*
 * Takes the reader from the intro through the menu to the end screen. RunMagazine resets the
 * shared state and then runs the three phases in order. DispatchKey reports to MainLoop through
 * flags: one asks for the main screen to be drawn and faded in on the next pass, the other two
 * together end the loop.
 */
#include "magazine/shell/magazine.h"

#include <cstdint>

#include "machine/console.h"
#include "machine/files.h"
#include "machine/music_player.h"
#include "magazine/display/colours.h"
#include "magazine/issue/sections.h"
#include "magazine/music/background_music.h"
#include "magazine/palette/fades.h"
#include "magazine/shell/contents.h"
#include "magazine/shell/menu.h"

namespace vexlor {
namespace {

constexpr char kFullBlock = '\xDB';

bool RedrawMain = false;
bool KeyHandled = false;
bool QuitRequested = false;
MusicPlayer Player;
std::int16_t SongIndex = 0;

void StartUp() {
  // This comes before the first fade, which leaves the entries at zero; saved after it, the
  // palette would be black at every level.
  SavePalette();
  InitMenu();
  FadeToBlack(kFadePauseMs);
  ClearScreen();
  ShowScreenSection("=Intro=");
  ParkCursor(1);
  StartMusic(Player, SongIndex);
  FadeFromBlack(kFadePauseMs);
  ParkCursor(1);
  // An extended key arrives as two bytes. The second is taken here, or the menu would act on it as
  // its first key.
  if (ReadKey() == kKeyExtended) ReadKey();
  FadeToBlack(kFadePauseMs);
  ClearScreen();
  RedrawMain = true;
}

// The byte is dispatched as read: the scan code of a cursor key arrives on the pass after its 0,
// so Up and Down turn the menu as 'H' and 'P' do, and Page Down quits as 'Q' does.
void DispatchKey(KeyCode key) {
  switch (key) {
    case kScanDown:
      TurnMenuDown();
      KeyHandled = true;
      break;
    case kScanUp:
      TurnMenuUp();
      KeyHandled = true;
      break;
    case 'q':
    case 'Q':
    case kKeyEscape:
      QuitRequested = true;
      KeyHandled = true;
      break;
    case kKeyEnter:
      KeyHandled = true;
      RedrawMain = true;
      if (OpenEntry(Selection)) QuitRequested = true;
      break;
    default:
      break;
  }
}

void MainLoop() {
  do {
    if (RedrawMain) ShowScreenSection("=Main=");
    ParkCursor(1);
    DrawMenu();
    ParkCursor(1);
    if (RedrawMain) FadeFromBlack(kFadePauseMs);
    // Both flags are cleared before the key is read, so turning the menu redraws only its rows,
    // without a fade, while Enter asks for the full screen again.
    KeyHandled = false;
    RedrawMain = false;
    DispatchKey(ReadKey());
  } while (!(KeyHandled && QuitRequested));
}

void ShutDown() {
  FadeToBlack(kFadePauseMs);
  ClearScreen();
  ShowScreenSection("=Endscreen=");
  ParkCursor(16);
  TextFile scratch;
  scratch.OpenRead(kScratchFileName, kScratchFileTag);
  EraseFile(kScratchFileName, kScratchFileTag);
  FadeFromBlack(kFadePauseMs);
  EndMusic(Player);
  MoveCursor(1, 20);
  // ParkCursor left the foreground black, so text written after the end would be invisible without
  // these colours.
  SetBackground(colour::kBlack);
  SetForeground(colour::kLightGrey);
}

}  // namespace

void ParkCursor(int row) {
  MoveCursor(1, row);
  SetForeground(colour::kBlack);
  WriteChar(kFullBlock);
  MoveCursor(1, row);
}

void RunMagazine() {
  // Without the reset, a second run in the same process would end at its first handled key.
  RedrawMain = false;
  KeyHandled = false;
  QuitRequested = false;
  SongIndex = 0;
  StartUp();
  MainLoop();
  ShutDown();
}

}  // namespace vexlor
