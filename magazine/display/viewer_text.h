#pragma once
// What the page viewer and the article viewer share: the file being read, its 30-slot line
// buffer, the line count and the offset of the first line shown, and the key handling. Only the
// 30 slots are held, never the whole file: every move rewinds the file and reads it again from
// its first line.

#include <array>
#include <cstdint>

#include "machine/files.h"
#include "machine/key_code.h"
#include "machine/run_error.h"
#include "machine/short_text.h"

namespace vexlor {

inline constexpr int kViewerSlots = 30;

struct ViewerText {
  TextFile file;
  std::array<ShortText, kViewerSlots>
      pageLines{};  // slot r (from 0) shows file line topOffset + r + 1
  std::int16_t lineCount = 0;
  std::int16_t topOffset = 0;  // zero or less shows the file from its first line
  ShortText skippedLine;
};

// Opens the file, counts its lines, rewinds and fills all 30 slots (empty past the end); a
// failure's report names the file by tag.
void OpenViewerText(ViewerText& text, ShortText name, FileTag tag);
// Writes slots 1 to pageRows on the rows from firstRow on, each from column 1.
void DrawViewerRows(const ViewerText& text, int pageRows, int firstRow);

struct ViewerKey {
  bool leave = false;
  KeyCode scanCode = 0;  // the moving key, when not leaving
};
// Reads keys until one that the viewers act on: Q, q, Esc or Enter leave; an extended key of the
// eight moving keys moves. Every other key is ignored.
[[nodiscard]] ViewerKey ReadViewerKey();
// Rewinds the file, moves topOffset by the key for a page of pageRows, and reloads the page
// when the key moves.
void MoveViewerText(ViewerText& text, KeyCode scanCode, int pageRows);

}  // namespace vexlor
