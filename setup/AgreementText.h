// The licence agreement that the user accepts before anything is installed.
#ifndef HOLLOWFEN_SETUP_AGREEMENTTEXT_H_
#define HOLLOWFEN_SETUP_AGREEMENTTEXT_H_

#include <string_view>

// Plain ASCII that starts and ends with a line feed. Each paragraph is one
// long line, left for the terminal to wrap at whatever width it has.
extern const std::string_view agreementText;

#endif  // HOLLOWFEN_SETUP_AGREEMENTTEXT_H_
