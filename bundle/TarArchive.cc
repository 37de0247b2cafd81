/*
 * Lists the members of an in-memory tar archive. readTar steps through 512-byte headers, checks
 * each header's checksum, decodes fields with field and number, and records where each member's
 * data lies inside `bytes`. GNU long-name and long-link records are held back for the next
 * ordinary member. Reading stops at the first all-zero header, or at the first fault, which goes
 * into the listing's error.
 */
#include "bundle/TarArchive.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

constexpr std::size_t blockSize = 512;

std::string_view field(std::string_view header, std::size_t at,
                       std::size_t length) {
  std::string_view f = header.substr(at, length);
  // A field ends at its first NUL, or fills its whole width when it has none.
  return f.substr(0, std::min(f.find('\0'), f.size()));
}

// Octal, space or NUL padded; GNU tar switches to base 256, flagged by the
// top bit of the first byte, for sizes that do not fit.
std::optional<std::uint64_t> number(std::string_view header, std::size_t at,
                                    std::size_t length) {
  std::string_view f = header.substr(at, length);
  std::uint64_t value = 0;
  // In base 256 the flag byte itself adds nothing; each following byte shifts in 8 bits. A field
  // is refused once the top byte is in use, so the value never overflows.
  if (static_cast<unsigned char>(f[0]) & 0x80) {
    for (std::size_t i = 1; i < f.size(); ++i) {
      if (value >> 56)
        return std::nullopt;
      value = (value << 8) | static_cast<unsigned char>(f[i]);
    }
    return value;
  }
  std::size_t i = 0;
  while (i < f.size() && f[i] == ' ')
    ++i;
  bool digits = false;
  // Reads octal digits after any leading spaces. A field with no digit, or with anything but
  // spaces and NULs after the digits, is unreadable.
  for (; i < f.size() && f[i] >= '0' && f[i] <= '7'; ++i, digits = true) {
    if (value >> 60)
      return std::nullopt;
    value = value * 8 + static_cast<std::uint64_t>(f[i] - '0');
  }
  for (; i < f.size(); ++i)
    if (f[i] != ' ' && f[i] != '\0')
      return std::nullopt;
  return digits ? std::optional(value) : std::nullopt;
}

bool checksumMatches(std::string_view header) {
  std::optional<std::uint64_t> stored = number(header, 148, 8);
  if (!stored)
    return false;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < blockSize; ++i)
    sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
  return sum == *stored;
}

bool isZeroBlock(std::string_view block) {
  return std::all_of(block.begin(), block.end(),
                     [](char c) { return c == '\0'; });
}

std::uint64_t paddedSize(std::uint64_t size) {
  return (size + blockSize - 1) / blockSize * blockSize;
}

}  // namespace

TarListing readTar(std::string_view bytes) {
  TarListing listing;
  std::string longName, longLink;
  std::size_t at = 0;
  auto fail = [&](std::string message) {
    listing.error = std::move(message);
    return listing;
  };
  while (true) {
    if (bytes.size() - at < blockSize)
      return fail("the archive ends without its end-of-archive blocks");
    std::string_view header = bytes.substr(at, blockSize);
    at += blockSize;
    if (isZeroBlock(header))
      return listing;
    if (!checksumMatches(header))
      return fail("a header's checksum is wrong at byte " +
                  std::to_string(at - blockSize));

    TarMember member;
    member.name = std::string(field(header, 0, 100));
    std::string_view prefix = field(header, 345, 155);
    std::string_view magic = header.substr(257, 8);
    member.gnuFormat = magic == std::string_view("ustar  \0", 8);
    // Only the POSIX magic joins the prefix. The GNU magic differs at byte 262, so a GNU header's
    // prefix bytes are not read as part of a name.
    if (magic.substr(0, 6) == std::string_view("ustar\0", 6) && !prefix.empty())
      member.name = std::string(prefix) + "/" + member.name;
    member.type = header[156] == '\0' ? '0' : header[156];
    member.linkName = std::string(field(header, 157, 100));
    auto mode = number(header, 100, 8);
    auto size = number(header, 124, 12);
    if (!mode || !size)
      return fail("member " + member.name + " has an unreadable mode or size");
    member.mode = static_cast<std::uint32_t>(*mode & 07777);
    member.size = *size;
    // Links and folders are taken to have no data, whatever their size field says, so no blocks
    // after them are skipped.
    if (member.type == '1' || member.type == '2' || member.type == '5')
      member.size = 0;
    // Compared before padding: a size near 2^64 would wrap round to zero.
    if (member.size > bytes.size() - at ||
        paddedSize(member.size) > bytes.size() - at)
      return fail("member " + member.name + " runs past the end of the archive");
    std::string_view data = bytes.substr(at, member.size);
    // Data is padded to whole blocks: 700 bytes take 1024, so the next header starts 1024 bytes
    // on.
    at += paddedSize(member.size);

    if (member.type == 'L' || member.type == 'K') {
      std::string& target = member.type == 'L' ? longName : longLink;
      target = std::string(data.substr(0, std::min(data.find('\0'), data.size())));
      continue;
    }
    // A held long name or link applies once, to the next ordinary member, and is then cleared.
    if (!longName.empty())
      member.name = std::exchange(longName, {});
    if (!longLink.empty())
      member.linkName = std::exchange(longLink, {});
    member.data = data;
    listing.members.push_back(std::move(member));
  }
}
