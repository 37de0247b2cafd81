#include "bundle/Checksum.h"

// The header-only form: no library to link, statically or otherwise.
#define XXH_INLINE_ALL
#include <xxhash.h>

// ChecksumAvx2.cc: the same function built for processors with AVX2, about
// twice as fast as this baseline build. Both give the same value.
std::uint64_t checksumOfWithAvx2(const unsigned char* bytes, std::size_t size);

std::uint64_t checksumOf(const unsigned char* bytes, std::size_t size) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 ? checksumOfWithAvx2(bytes, size) : XXH3_64bits(bytes, size);
}
