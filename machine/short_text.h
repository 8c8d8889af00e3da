#pragma once
// ShortText: a text of 0 to 255 single-byte characters with its length and a fixed capacity.
// Assigning a longer text keeps only the first characters that fit.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexlor {

template <std::size_t Capacity>
class BasicShortText {
  static_assert(Capacity >= 1 && Capacity <= 255);

 public:
  static constexpr std::size_t kCapacity = Capacity;

  constexpr BasicShortText() = default;
  constexpr BasicShortText(std::string_view text) { Assign(text); }  // NOLINT: implicit by design
  constexpr BasicShortText(const char* text) : BasicShortText(std::string_view(text)) {}  // NOLINT
  BasicShortText(const std::string& text) : BasicShortText(std::string_view(text)) {}     // NOLINT
  template <std::size_t Other>
  constexpr BasicShortText(
      const BasicShortText<Other>& other) {  // NOLINT: truncates like any assignment
    Assign(other.View());
  }

  constexpr void Assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), Capacity));
    std::copy_n(text.begin(), length_, chars_.begin());
  }
  constexpr void Clear() { length_ = 0; }
  // Returns false, and keeps the text, when it is already full.
  constexpr bool Append(char c) {
    if (length_ >= Capacity) return false;
    chars_[length_++] = c;
    return true;
  }

  [[nodiscard]] constexpr std::size_t Length() const { return length_; }
  [[nodiscard]] constexpr bool Empty() const { return length_ == 0; }
  [[nodiscard]] constexpr bool Full() const { return length_ == Capacity; }
  // Characters counted from 0.
  [[nodiscard]] constexpr char operator[](std::size_t index) const { return chars_[index]; }
  [[nodiscard]] constexpr std::string_view View() const { return {chars_.data(), length_}; }

  template <std::size_t Other>
  constexpr bool operator==(const BasicShortText<Other>& other) const {
    return View() == other.View();
  }
  constexpr bool operator==(std::string_view other) const { return View() == other; }

 private:
  std::array<char, Capacity> chars_{};
  std::uint8_t length_ = 0;
};

using ShortText = BasicShortText<255>;
using Label = BasicShortText<20>;

}  // namespace vexlor
