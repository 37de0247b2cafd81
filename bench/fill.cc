// bench-fill: writes SIZE bytes of deterministic, incompressible data to
// FILE. The same SEED always gives the same bytes, so that benchmark bundles
// are the same on every machine without being stored anywhere.
//
//   bench-fill SIZE SEED FILE
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// SplitMix64: fast, and its output is as good as random to a compressor.
std::uint64_t next(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench-fill SIZE SEED FILE\n");
    return 2;
  }
  std::uint64_t remaining = std::strtoull(argv[1], nullptr, 10);
  std::uint64_t state = std::strtoull(argv[2], nullptr, 10);
  std::FILE* out = std::fopen(argv[3], "wb");
  if (!out) {
    std::perror(argv[3]);
    return 1;
  }
  std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
  while (remaining > 0) {
    for (auto& word : block)
      word = next(state);
    std::size_t size = block.size() * sizeof block[0];
    if (remaining < size)
      size = static_cast<std::size_t>(remaining);
    if (std::fwrite(block.data(), 1, size, out) != size) {
      std::perror(argv[3]);
      return 1;
    }
    remaining -= size;
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
