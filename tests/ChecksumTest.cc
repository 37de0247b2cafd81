#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "bundle/Checksum.h"

namespace {

// XXH3 takes different paths for short inputs, for each 64-byte stripe
// and for each 1 KiB block; the lengths cross those edges. Whichever
// build checksumOf picks on this processor must agree with the baseline
// build of this file, and with the published value for empty input.
TEST(ChecksumTest, MatchesTheBaselineBuildAtEveryKindOfLength) {
  std::string bytes(3 * 1024 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t length : {0, 1, 3, 4, 8, 9, 16, 17, 128, 129, 240, 241,
                             1024, 1025, 65536, 1048577, 3145735}) {
    EXPECT_EQ(checksumOf(data, length), XXH3_64bits(data, length))
        << length << " bytes";
  }
  EXPECT_EQ(checksumOf(data, 0), 0x2D06800538D394C2u);
}

TEST(ChecksumTest, OneFlippedBitChangesTheChecksum) {
  std::string bytes(1 << 20, 'x');
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::uint64_t intact = checksumOf(data, bytes.size());
  for (std::size_t at : {std::size_t{0}, bytes.size() / 2, bytes.size() - 1}) {
    bytes[at] ^= 0x10;
    EXPECT_NE(checksumOf(data, bytes.size()), intact) << "bit flipped at " << at;
    bytes[at] ^= 0x10;
  }
}

}  // namespace
