#pragma once
// The table of contents: sixteen entries, each with its menu label, its description and
// what Enter on it opens.

#include <array>
#include <string_view>

#include "machine/short_text.h"

namespace vexlor {

enum class EntryAction { kPages, kArticle, kQuit };

struct ContentsEntry {
  int number = 0;
  Label label;
  // "@X0F[@X07", a caption of 36 characters, "@X0F]@X07": 38 characters on screen.
  ShortText description;
  EntryAction action = EntryAction::kQuit;
  ShortText marker;  // the entry's section of the issue file
  ShortText author;  // articles only
  ShortText title;   // articles only
};

inline constexpr int kContentsEntries = 16;
extern const std::array<ContentsEntry, kContentsEntries> Contents;

// The entry with that number (1 to 16).
[[nodiscard]] const ContentsEntry& ContentsEntryNumber(int number);
// Performs the entry's action; returns whether it is the Quit entry.
bool OpenEntry(int number);

}  // namespace vexlor
