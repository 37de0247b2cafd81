// Draws the editor's knob image and writes it as a PNG file, so that the
// sample bundle's image is built from source like everything else in it.
//
// The PNG is 8-bit RGBA, its pixels stored in uncompressed deflate blocks:
// any PNG reader takes it, and no compression library is needed.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int size = 64;

using Bytes = std::vector<std::uint8_t>;

std::uint32_t crc32(const Bytes& data, std::size_t from) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = from; i < data.size(); ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::uint32_t adler32(const Bytes& data) {
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

void putBigEndian(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void putChunk(Bytes& out, const char* type, const Bytes& data) {
  putBigEndian(out, static_cast<std::uint32_t>(data.size()));
  std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  putBigEndian(out, crc32(out, typeAt));
}

// A dark disc with a light rim and a pointer at twelve o'clock, each row
// led by PNG's "no filter" byte.
Bytes drawRows() {
  Bytes rows;
  const double centre = (size - 1) / 2.0, radius = size / 2.0 - 2;
  for (int y = 0; y < size; ++y) {
    rows.push_back(0);
    for (int x = 0; x < size; ++x) {
      double dx = x - centre, dy = y - centre;
      double distance = std::sqrt(dx * dx + dy * dy);
      bool inside = distance <= radius;
      bool rim = inside && distance > radius - 3;
      bool pointer = inside && std::fabs(dx) < 2 && dy < -radius / 3;
      std::uint8_t shade = pointer ? 235 : rim ? 150 : 45 + int(40 * (1 - distance / radius));
      rows.insert(rows.end(), {shade, shade, static_cast<std::uint8_t>(shade + (pointer ? 0 : 10)),
                               static_cast<std::uint8_t>(inside ? 255 : 0)});
    }
  }
  return rows;
}

Bytes deflateStored(const Bytes& raw) {
  Bytes out = {0x78, 0x01};
  std::size_t at = 0;
  do {
    std::size_t length = std::min<std::size_t>(raw.size() - at, 65535);
    bool last = at + length == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(length & 0xFF);
    out.push_back(length >> 8);
    out.push_back(~length & 0xFF);
    out.push_back((~length >> 8) & 0xFF);
    out.insert(out.end(), raw.begin() + at, raw.begin() + at + length);
    at += length;
  } while (at < raw.size());
  putBigEndian(out, adler32(raw));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw-knob OUTPUT.png\n");
    return 2;
  }
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  putBigEndian(header, size);
  putBigEndian(header, size);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
  putChunk(png, "IHDR", header);
  putChunk(png, "IDAT", deflateStored(drawRows()));
  putChunk(png, "IEND", {});

  std::FILE* file = std::fopen(argv[1], "wb");
  if (!file || std::fwrite(png.data(), 1, png.size(), file) != png.size() ||
      std::fclose(file) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
