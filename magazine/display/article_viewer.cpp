/*
 * Shows an article under a header box and lets the reader page through it. ViewArticle loads the
 * text, draws the box once, then repeats draw, key and move until a leaving key comes. Two records
 * of the place run side by side: the text's topOffset picks the lines, and a Position counts for
 * the header line. Each key goes to both, and their limits must stay matched for the count to
 * agree with the page.
 */
#include "magazine/display/article_viewer.h"

#include <algorithm>
#include <cstdint>

#include "machine/console.h"
#include "magazine/display/coded_text.h"
#include "magazine/display/colours.h"
#include "magazine/display/viewer_text.h"
#include "magazine/palette/fades.h"

namespace vexlor {
namespace {

// Box characters of code page 437.
constexpr char kTopLeft = '\xDA';
constexpr char kTopRight = '\xBF';
constexpr char kBottomLeft = '\xC0';
constexpr char kBottomRight = '\xD9';
constexpr char kHorizontal = '\xC4';
constexpr char kVertical = '\xB3';

// count must not be negative, since the cast would make it a huge length.
std::string Run(char character, int count) {
  return std::string(static_cast<std::size_t>(count), character);
}
std::string Blanks(int count) { return Run(' ', count); }

// The number of the first line shown, and how many starting lines a full page can have.
struct Position {
  std::int16_t position = 1;
  std::int16_t positionTotal = 0;
};

// An article of 16 lines or fewer has a total of zero or less, and the keys may take the
// position there too; the line then reads "1 of 1", the one page there is.
void DrawPositionLine(const Position& counter) {
  MoveCursor(13, 5);
  SetForeground(colour::kLightGrey);
  WriteInteger(std::max<std::int16_t>(counter.position, 1));
  WriteText(" of ");
  WriteInteger(std::max<std::int16_t>(counter.positionTotal, 1));
  SetForeground(colour::kWhite);
  // Closes the bracket; the three blanks wipe what a longer counter left behind, up to three
  // digits.
  WriteText(" ]   ");
}

void MovePosition(Position& counter, KeyCode scanCode) {
  const int position = counter.position;
  const int total = counter.positionTotal;
  int moved = position;
  switch (scanCode) {
    case kScanDown:
    case kScanRight:
      moved = std::min(position + 1, total);
      break;
    case kScanUp:
    case kScanLeft:
      moved = std::max(position - 1, 1);
      break;
    case kScanPageDown:
      // With a total of 24, position 1 goes to 18, and 18 goes to 24 rather than 35.
      moved = position + kArticleRows >= total ? total : position + kArticleRows;
      break;
    case kScanPageUp:
      moved = std::max(position - kArticleRows, 1);
      break;
    case kScanEnd:
      moved = total;
      break;
    case kScanHome:
      moved = 1;
      break;
    default:
      break;
  }
  counter.position = static_cast<std::int16_t>(moved);
}

}  // namespace

const std::array<std::string, kHeaderLines>& ArticleHeaderLines() {
  // Built on the first call and kept, so the reference stays valid. Without its colour codes each
  // line is 79 characters wide, the first being 1 + 3 + 9 + 65 + 1.
  static const std::array<std::string, kHeaderLines> lines = {
      "@X08" + Run(kTopLeft, 1) + Run(kHorizontal, 3) + "@X07" + Run(kHorizontal, 9) + "@X0F" +
          Run(kHorizontal, 65) + kTopRight,
      "@X08" + Run(kVertical, 1) + "@X07" + Blanks(77) + kVertical,
      kVertical + std::string(" Author: @X0F[@X07") + Blanks(31) + "@X0F @X07" + Blanks(8) +
          "@X0F" + Blanks(6) + "] @X07" + Blanks(19) + kVertical,
      kVertical + std::string(" Title:  @X0F[@X07") + Blanks(30) + "@X0F" + Blanks(16) + "]@X07" +
          Blanks(20) + kVertical,
      kVertical + std::string(" Lines:@X0F  [@X07") + Blanks(67) + kVertical,
      kVertical + Blanks(70) + "@X08" + Blanks(7) + kVertical,
      "@X0F" + Run(kBottomLeft, 1) + Run(kHorizontal, 66) + "@X07" + Run(kHorizontal, 8) + "@X08" +
          Run(kHorizontal, 3) + kBottomRight,
  };
  return lines;
}

void ViewArticle(ShortText name, FileTag tag, ShortText author, ShortText title) {
  SavePalette();
  FadeToBlack(kFadePauseMs);
  ClearScreen();
  ViewerText text;
  OpenViewerText(text, name, tag);
  for (const std::string& line : ArticleHeaderLines()) WriteCodedLine(line);
  SetForeground(colour::kLightGrey);
  // Column 13 is two past the opening bracket, which leaves 45 columns before the closing one in
  // column 58.
  MoveCursor(13, 3);
  WriteText(author);
  MoveCursor(13, 4);
  WriteText(title);
  // The total is lineCount - kArticleRows + 1: 40 lines give 24, matching a largest topOffset of
  // 23.
  Position counter{1, static_cast<std::int16_t>(text.lineCount - 16)};
  DrawPositionLine(counter);
  // Drawn before the fade in, so that the page is complete when it becomes visible.
  DrawViewerRows(text, kArticleRows, kArticleFirstRow);
  FadeFromBlack(kFadePauseMs);
  for (;;) {
    text.file.Rewind();
    DrawPositionLine(counter);
    DrawViewerRows(text, kArticleRows, kArticleFirstRow);
    const ViewerKey key = ReadViewerKey();
    if (key.leave) break;
    MovePosition(counter, key.scanCode);
    MoveViewerText(text, key.scanCode, kArticleRows);
  }
  text.file.Close();
  FadeToBlack(kFadePauseMs);
  ClearScreen();
}

}  // namespace vexlor
