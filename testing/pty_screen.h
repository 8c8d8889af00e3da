/*
 * Feed pushes the program's bytes into libvterm, and the queries read its current state afresh, so
 * their answers follow the latest Feed or Resize. At fetches one cell, RowText turns a row of
 * cells into UTF-8, and the text searches work on that. Cursor visibility and colour come by
 * callback and are kept in members.
 */
#pragma once
// A terminal emulator for tests: libvterm fed with what a program writes, read back as cells,
// colours and cursor state.

#include <cstdint>
#include <string>
#include <string_view>

#include <vterm.h>

#include "machine/dac.h"

namespace vexlor::testing {

class VirtualScreen {
 public:
  struct ShownCell {
    char32_t character = 0;  // 0 where nothing was ever written
    VTermColor foreground{};
    VTermColor background{};
  };

  VirtualScreen(int rows, int columns)
      : terminal_(vterm_new(rows, columns)), rows_(rows), columns_(columns) {
    vterm_set_utf8(terminal_, 1);
    screen_ = vterm_obtain_screen(terminal_);
    callbacks_.settermprop = &VirtualScreen::OnTermProp;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    fallbacks_.osc = &VirtualScreen::OnOsc;
    // OSC commands that libvterm handles itself do not reach this fallback.
    vterm_screen_set_unrecognised_fallbacks(screen_, &fallbacks_, this);
    // libvterm wants a reset before the screen is used; coming after the callbacks are set, it
    // also reports the initial cursor visibility to OnTermProp.
    vterm_screen_reset(screen_, 1);
  }
  // libvterm keeps pointers to this object and to its callback tables, so it must not be copied or
  // moved.
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;
  ~VirtualScreen() { vterm_free(terminal_); }

  void Feed(std::string_view bytes) { vterm_input_write(terminal_, bytes.data(), bytes.size()); }

  void Resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(terminal_, rows, columns);
  }
  [[nodiscard]] int Rows() const { return rows_; }
  [[nodiscard]] int Columns() const { return columns_; }

  // Row and column counted from 0.
  [[nodiscard]] ShownCell At(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    // Only the cell's first code point is kept; combining marks after it are dropped.
    return ShownCell{cell.chars[0], cell.fg, cell.bg};
  }
  // The colour is taken by value because libvterm converts it in place; a palette index becomes
  // its RGB value.
  [[nodiscard]] Rgb ToRgb(VTermColor colour) const {
    vterm_screen_convert_color_to_rgb(screen_, &colour);
    return Rgb{colour.rgb.red, colour.rgb.green, colour.rgb.blue};
  }

  // The row's text as UTF-8, with a space for every empty cell.
  [[nodiscard]] std::string RowText(int row) const {
    std::string text;
    for (int column = 0; column < columns_; ++column) {
      char32_t c = At(row, column).character;
      if (c == 0) c = U' ';
      if (c < 0x80) {
        text += static_cast<char>(c);
      } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        // U+2588 gives 0xE2 0x96 0x88: the top four bits, then six, then six.
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return text;
  }
  [[nodiscard]] std::string Text() const {
    std::string text;
    for (int row = 0; row < rows_; ++row) text += RowText(row) + "\n";
    return text;
  }
  [[nodiscard]] bool Contains(std::string_view text) const {
    // Rows are joined by newlines, so text wrapped onto the next row is not found.
    return Text().find(text) != std::string::npos;
  }
  // The row (from 0) whose text holds text, or -1.
  [[nodiscard]] int RowHolding(std::string_view text) const {
    // The topmost match wins, and it must lie within one row.
    for (int row = 0; row < rows_; ++row) {
      if (RowText(row).find(text) != std::string::npos) return row;
    }
    return -1;
  }

  [[nodiscard]] VTermPos Cursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(terminal_), &position);
    return position;
  }
  [[nodiscard]] bool CursorVisible() const { return cursorVisible_; }
  // The last cursor colour set by OSC 12, as sent ("#rrggbb"), or empty.
  [[nodiscard]] const std::string& CursorColour() const { return cursorColour_; }

 private:
  static int OnTermProp(VTermProp property, VTermValue* value, void* user) {
    if (property == VTERM_PROP_CURSORVISIBLE)
      static_cast<VirtualScreen*>(user)->cursorVisible_ = value->boolean != 0;
    return 1;
  }
  static int OnOsc(const char* command, std::size_t length, void* user) {
    const std::string_view text(command, length);
    // 12;#ffaa00 stores #ffaa00; other commands leave the colour as it was.
    if (text.substr(0, 3) == "12;")
      static_cast<VirtualScreen*>(user)->cursorColour_ = std::string(text.substr(3));
    return 1;
  }

  VTerm* terminal_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  VTermParserCallbacks fallbacks_{};
  int rows_ = 0;
  int columns_ = 0;
  bool cursorVisible_ = true;
  std::string cursorColour_;
};

}  // namespace vexlor::testing
