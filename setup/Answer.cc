#include "setup/Answer.h"

#include <algorithm>
#include <array>

namespace {

// Not std::isalnum: that answers by locale, and letters outside ASCII must
// go like any other character.
bool isAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9');
}

}  // namespace

std::string normalizeAnswer(std::string_view answer) {
  std::string kept;
  std::copy_if(answer.begin(), answer.end(), std::back_inserter(kept),
               isAsciiLetterOrDigit);
  return kept;
}

bool isAcceptedAnswer(std::string_view answer) {
  static constexpr std::array<std::string_view, 5> accepted = {
      "Y", "y", "yes", "Yes", "YES"};
  std::string normalized = normalizeAnswer(answer);
  return std::find(accepted.begin(), accepted.end(), normalized) !=
         accepted.end();
}
