// Built with -mavx2 and called only where the processor has it. This file
// includes nothing but xxhash.h, whose functions are all static here, so no
// AVX2 code can stand in for a shared inline function of the baseline build.

#include <cstddef>
#include <cstdint>

#define XXH_INLINE_ALL
#include <xxhash.h>

std::uint64_t checksumOfWithAvx2(const unsigned char* bytes, std::size_t size) {
  return XXH3_64bits(bytes, size);
}
