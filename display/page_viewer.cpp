/*
 * Shows a text page by page between two fades, redrawing it before each key until one leaves.
 */
#include "display/page_viewer.h"

#include "display/viewer_text.h"
#include "palette/fades.h"
#include "platform/console.h"

namespace vexlor {

void ViewPages(ShortText name) {
  SavePalette();
  FadeToBlack(10);
  ClearScreen();
  ViewerText text;
  OpenViewerText(text, name);
  // Drawn while the palette is black, so the fade brings up a finished page.
  DrawViewerRows(text, kPageRows, 1);
  FadeFromBlack(10);
  for (;;) {
    text.file.Rewind();
    DrawViewerRows(text, kPageRows, 1);
    const ViewerKey key = ReadViewerKey();
    if (key.leave) break;
    MoveViewerText(text, key.scanCode, kPageRows);
  }
  text.file.Close();
  FadeToBlack(10);
  ClearScreen();
}

}  // namespace vexlor
