// Names and places of the product that the screens and the install share.
#ifndef HOLLOWFEN_BUNDLE_PRODUCT_H_
#define HOLLOWFEN_BUNDLE_PRODUCT_H_

#include <string_view>

inline constexpr std::string_view productTitle = "Hollowfen 2.2.7";
inline constexpr std::string_view makerAddress = "https://www.hollowfen.example/";

// Written with the tilde on screen and in commands alike: the shell expands
// it to the user's home folder.
inline constexpr std::string_view bundleDirectory = "~/.vst3/Hollowfen_2.vst3";
inline constexpr std::string_view bundleName = "Hollowfen_2.vst3";

#endif  // HOLLOWFEN_BUNDLE_PRODUCT_H_
