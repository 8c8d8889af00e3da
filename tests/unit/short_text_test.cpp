/*
 * Checks that ShortText holds at most 255 characters and Label at most 20, and that longer text is
 * cut.
 */
#include "machine/short_text.h"

#include <string>

#include <gtest/gtest.h>

namespace vexlor {
namespace {

TEST(ShortText, KeepsOnlyWhatFitsItsCapacity) {
  const std::string longText(300, 'x');
  struct Case {
    std::string text;
    std::size_t expectedLength;
  };
  for (const Case& c :
       {Case{"", 0}, Case{"plon", 4}, Case{std::string(255, 'a'), 255}, Case{longText, 255}}) {
    EXPECT_EQ(ShortText(c.text).Length(), c.expectedLength) << c.text.size();
  }
  EXPECT_EQ(Label("  interview with brassmothquillhorn ").View(), "  interview with bra");
  // The source has 21 characters, so going from the wider type to Label cuts off the last one.
  EXPECT_EQ(Label(ShortText("twenty-one characters")).Length(), 20u);
}

TEST(ShortText, AppendStopsAtCapacity) {
  Label label("12345678901234567890");
  // A full text refuses the character and stays unchanged.
  EXPECT_FALSE(label.Append('!'));
  EXPECT_EQ(label.View(), "12345678901234567890");
  ShortText text;
  // A NUL counts as a character, so it does not end the text.
  EXPECT_TRUE(text.Append('\0'));
  EXPECT_EQ(text.Length(), 1u);
}

}  // namespace
}  // namespace vexlor
