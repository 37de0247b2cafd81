#include "bundle/Checksum.h"

// The header-only form: no library to link, statically or otherwise.
#define XXH_INLINE_ALL
#include <xxhash.h>

std::uint64_t checksumOf(const unsigned char* bytes, std::size_t size) {
  return XXH3_64bits(bytes, size);
}
