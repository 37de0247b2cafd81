/*
 * Checks normalizeAnswer against a regular-expression reference, on typed examples and on every
 * byte value, checks which answers are accepted, and checks that a million-byte line is handled.
 */
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "setup/Answer.h"

namespace {

// The reference: removes every run of characters other than ASCII letters and digits.
std::string byRegex(const std::string& answer) {
  return std::regex_replace(answer, std::regex("[^a-zA-Z0-9]+"), "");
}

struct AnswerCase {
  std::string typed;
  std::string normalized;
  bool accepted;
};

TEST(AnswerTest, NormalizesAndAcceptsLikeTheRegularExpression) {
  const AnswerCase cases[] = {
      {"y", "y", true},
      {"  Y  ", "Y", true},
      {"yes.", "yes", true},
      {"Yes!", "Yes", true},
      {"y e s", "yes", true},
      {"YES", "YES", true},
      {"y\r", "y", true},
      {"", "", false},
      {"n", "n", false},
      {"no", "no", false},
      {"yEs", "yEs", false},
      {"yes please", "yesplease", false},
      {"Y/N", "YN", false},
      {"ye", "ye", false},
      {"\xC3\xBD", "", false},  // a non-ASCII letter is dropped like any symbol
      {"1y", "1y", false},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE("typed: \"" + c.typed + "\"");
    EXPECT_EQ(normalizeAnswer(c.typed), c.normalized);
    EXPECT_EQ(normalizeAnswer(c.typed), byRegex(c.typed));
    EXPECT_EQ(isAcceptedAnswer(c.typed), c.accepted);
  }
}

TEST(AnswerTest, AgreesWithTheRegularExpressionOnEveryByte) {
  for (int byte = 0; byte < 256; ++byte) {
    // Each byte sits between letters and digits, so a dropped byte shows as "aZ9" and a kept one
    // as four characters.
    std::string answer = "a" + std::string(1, static_cast<char>(byte)) + "Z9";
    EXPECT_EQ(normalizeAnswer(answer), byRegex(answer)) << "byte " << byte;
  }
}

// The regular expression library recurses once per character and runs out
// of stack on lines of this length.
TEST(AnswerTest, VeryLongLinesAreNormalized) {
  // Only the first and last bytes survive, giving "ys", which is not among the accepted answers.
  std::string answer(1'000'000, '!');
  answer[0] = 'y';
  answer[999'999] = 's';
  EXPECT_EQ(normalizeAnswer(answer), "ys");
  EXPECT_FALSE(isAcceptedAnswer(answer));
}

}  // namespace
