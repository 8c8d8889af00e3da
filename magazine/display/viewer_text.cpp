/*
 * Keeps a window of lines over a text file that is read forwards from its start. OpenViewerText
 * must come first: it counts the lines and fills the slots. ReadViewerKey then reduces the
 * keyboard to a move or a leave, MoveViewerText turns a move into a new topOffset and refills the
 * slots, and DrawViewerRows writes them out. The file must stay open until the last move.
 */
#include "magazine/display/viewer_text.h"

#include <algorithm>

#include "machine/console.h"
#include "magazine/display/coded_text.h"

namespace vexlor {
namespace {

bool IsLeaveKey(KeyCode key) {
  return key == 'Q' || key == kKeyEscape || key == 'q' || key == kKeyEnter;
}

bool IsMovingKey(KeyCode scanCode) {
  switch (scanCode) {
    case kScanDown:
    case kScanRight:
    case kScanUp:
    case kScanLeft:
    case kScanPageDown:
    case kScanPageUp:
    case kScanEnd:
    case kScanHome:
      return true;
    default:
      return false;
  }
}

void Reload(ViewerText& text, int pageRows) {
  for (int skipped = 0; skipped < text.topOffset; ++skipped) text.file.SkipLine();
  for (int slot = 0; slot < pageRows; ++slot) text.file.ReadLine(text.pageLines[slot]);
}

std::int16_t Offset(int value) { return static_cast<std::int16_t>(value); }

}  // namespace

void OpenViewerText(ViewerText& text, ShortText name, FileTag tag) {
  text.file.OpenRead(name, tag);
  text.lineCount = 0;
  while (!text.file.AtEnd()) {
    text.file.SkipLine();
    text.lineCount = Offset(text.lineCount + 1);
  }
  text.file.Rewind();
  for (ShortText& slot : text.pageLines) text.file.ReadLine(slot);
}

void DrawViewerRows(const ViewerText& text, int pageRows, int firstRow) {
  for (int slot = 0; slot < pageRows; ++slot) {
    MoveCursor(1, firstRow + slot);
    WriteCodedLine(text.pageLines[slot]);
  }
}

ViewerKey ReadViewerKey() {
  for (;;) {
    const KeyCode key = ReadKey();
    if (IsLeaveKey(key)) return ViewerKey{true, 0};
    if (key != kKeyExtended) continue;
    // An extended key arrives as two reads. The second is taken even when the key is ignored, or
    // it could pass for a letter in the next round.
    const KeyCode scanCode = ReadKey();
    if (IsMovingKey(scanCode)) return ViewerKey{false, scanCode};
  }
}

// Down and Page Down move only while lines lie below the page (a strict test); End and Home need
// no test, since for a short file they give zero or less, which shows the first page.
void MoveViewerText(ViewerText& text, KeyCode scanCode, int pageRows) {
  text.file.Rewind();
  const int top = text.topOffset;
  const int count = text.lineCount;
  switch (scanCode) {
    case kScanDown:
    case kScanRight:
      if (top + pageRows >= count) return;
      text.topOffset = Offset(top + 1);
      break;
    case kScanUp:
    case kScanLeft:
      // The floor of 0 also brings back a negative offset left by End.
      text.topOffset = Offset(std::max(top - 1, 0));
      break;
    case kScanPageDown:
      if (top + pageRows >= count) return;
      // With 40 lines and 17 rows, offset 17 goes to 23, not 34, so the last page stays full.
      text.topOffset = Offset(std::min(top + pageRows, count - pageRows));
      break;
    case kScanPageUp:
      text.topOffset = Offset(std::max(top - pageRows, 0));
      break;
    case kScanEnd:
      text.topOffset = Offset(count - pageRows);
      break;
    case kScanHome:
      text.topOffset = Offset(std::min(0, count - pageRows));
      break;
    default:
      return;
  }
  Reload(text, pageRows);
}

}  // namespace vexlor
