/*
 * Shows a text on the whole page by repeating draw, key and move, with ViewerText holding the
 * place between rounds.
 */
#include "magazine/display/page_viewer.h"

#include "machine/console.h"
#include "magazine/display/viewer_text.h"
#include "magazine/palette/fades.h"

namespace vexlor {

void ViewPages(ShortText name, FileTag tag) {
  SavePalette();
  FadeToBlack(kFadePauseMs);
  ClearScreen();
  ViewerText text;
  OpenViewerText(text, name, tag);
  // Filled while the palette is black, so the fade reveals a finished page.
  DrawViewerRows(text, kPageRows, 1);
  FadeFromBlack(kFadePauseMs);
  for (;;) {
    text.file.Rewind();
    DrawViewerRows(text, kPageRows, 1);
    const ViewerKey key = ReadViewerKey();
    if (key.leave) break;
    MoveViewerText(text, key.scanCode, kPageRows);
  }
  text.file.Close();
  FadeToBlack(kFadePauseMs);
  ClearScreen();
}

}  // namespace vexlor
