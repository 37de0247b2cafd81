// A strict JSON (RFC 8259) well-formedness check, for the module description
// a bundle carries. It builds no document: it only says whether the text is
// JSON and, if not, where it goes wrong.
#ifndef HOLLOWFEN_BUNDLE_JSONCHECK_H_
#define HOLLOWFEN_BUNDLE_JSONCHECK_H_

#include <cstddef>
#include <string>
#include <string_view>

// Arrays and objects nested deeper than this are refused, so that a hostile
// document cannot exhaust the memory or stack of whoever reads it next.
inline constexpr std::size_t maxJsonDepth = 512;

// On failure `error` (when given) reads "line L, column C: what is wrong",
// with lines and columns counted from 1 and columns in bytes.
bool isValidJson(std::string_view text, std::string* error);

#endif  // HOLLOWFEN_BUNDLE_JSONCHECK_H_
