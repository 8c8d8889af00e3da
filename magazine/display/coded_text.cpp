#include "magazine/display/coded_text.h"

#include "machine/console.h"
#include "machine/files.h"
#include "magazine/display/colours.h"

namespace vexlor {
namespace {

void ApplyBackground(char code) {
  if (code >= '0' && code <= '7') SetBackground(code - '0');
}

void ApplyForeground(char code) {
  if (code >= '0' && code <= '9') SetForeground(code - '0');
  if (code >= 'A' && code <= 'F') SetForeground(code - 'A' + 10);
}

}  // namespace

// A text may end inside a code. Then nothing past its end is read: a lone "@" as the last
// character is written as it is, and "@X" followed by only one character applies that one as
// the background character.
void WriteCoded(ShortText text) {
  const std::size_t length = text.Length();
  std::size_t position = 0;
  while (position < length) {
    const char character = text[position];
    if (character != '@' || position + 1 == length) {
      WriteChar(character);
      position += 1;
    } else if (text[position + 1] != 'X') {
      WriteChar(character);
      WriteChar(text[position + 1]);
      position += 2;
    } else {
      if (position + 2 < length) ApplyBackground(text[position + 2]);
      if (position + 3 < length) ApplyForeground(text[position + 3]);
      position += 4;
    }
  }
  SetForeground(colour::kLightGrey);
  SetBackground(colour::kBlack);
}

void WriteCodedLine(ShortText text) {
  WriteCoded(text);
  WriteLineBreak();
}

void ShowScreenFile(ShortText name, FileTag tag) {
  TextFile file;
  file.OpenRead(name, tag);
  ShortText line;
  while (!file.AtEnd()) {
    file.ReadLine(line);
    WriteCodedLine(line);
  }
  file.Close();
}

}  // namespace vexlor
