/*
 * Cuts one section out of the issue file into the scratch file, which the display then opens by
 * name. ExtractSection leaves both shared files open, so each show operation closes them, the two
 * viewers' before the viewer starts.
 */
#include "magazine/issue/sections.h"

#include "machine/files.h"
#include "magazine/display/article_viewer.h"
#include "magazine/display/coded_text.h"
#include "magazine/display/page_viewer.h"

namespace vexlor {
namespace {

// Shared by the show operations, one at a time.
TextFile issueFile;
TextFile scratchFile;
ShortText currentLine;

void CloseBoth() {
  scratchFile.Close();
  issueFile.Close();
}

}  // namespace

void ExtractSection(ShortText marker) {
  issueFile.OpenRead(kIssueFileName, kIssueFileTag);
  scratchFile.Create(kScratchFileName, kScratchFileTag);
  bool found = false;
  while (!found && !issueFile.AtEnd()) {
    issueFile.ReadLine(currentLine);
    // The whole line must equal the marker.
    found = currentLine == marker;
  }
  while (found && !issueFile.AtEnd()) {
    issueFile.ReadLine(currentLine);
    if (currentLine == kEndMarker) break;
    scratchFile.WriteLine(currentLine);
  }
  // ShowScreenSection reads the scratch file by name while it is still open here, so the lines
  // must be written out first.
  scratchFile.Flush();
}

void ShowScreenSection(ShortText marker) {
  ExtractSection(marker);
  ShowScreenFile(kScratchFileName, kScratchFileTag);
  CloseBoth();
}

void ShowPageSection(ShortText marker) {
  ExtractSection(marker);
  CloseBoth();
  ViewPages(kScratchFileName, kScratchFileTag);
}

void ShowArticleSection(ShortText marker, ShortText author, ShortText title) {
  ExtractSection(marker);
  CloseBoth();
  ViewArticle(kScratchFileName, kScratchFileTag, author, title);
}

}  // namespace vexlor
