// The checksum that guards the embedded archive against damage.
#ifndef HOLLOWFEN_BUNDLE_CHECKSUM_H_
#define HOLLOWFEN_BUNDLE_CHECKSUM_H_

#include <cstddef>
#include <cstdint>

// XXH3, 64 bits: made to catch accidental damage at memory speed. It is no
// defence against deliberate tampering, which needs a signature.
std::uint64_t checksumOf(const unsigned char* bytes, std::size_t size);

#endif  // HOLLOWFEN_BUNDLE_CHECKSUM_H_
