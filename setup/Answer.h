// How the answer to the licence question is read.
#ifndef HOLLOWFEN_SETUP_ANSWER_H_
#define HOLLOWFEN_SETUP_ANSWER_H_

#include <string>
#include <string_view>

// Keeps only the ASCII letters and digits of `answer`, in their order: what
// replacing every match of [^a-zA-Z0-9]+ with nothing gives, but in one
// pass, so that a line of any length is safe.
std::string normalizeAnswer(std::string_view answer);

// True for "Y", "y", "yes", "Yes" and "YES" once normalised.
bool isAcceptedAnswer(std::string_view answer);

#endif  // HOLLOWFEN_SETUP_ANSWER_H_
