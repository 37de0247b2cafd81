// hollowfen-bundle-describe ARCHIVE OUTPUT.cc CHECKSUM-FILE
//
// Records what the installer must know of its archive before it writes
// anything: the archive's checksum, to catch a damaged download, and the
// room its contents take once unpacked. The figures go into a source file
// that is linked next to the archive, and the checksum also into a file
// beside the archive for release notes and people.

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "bundle/Checksum.h"
#include "bundle/TarArchive.h"

namespace {

// What a typical file system allocates: whole 4 KiB blocks per file, one
// block per folder. Erring high costs a refusal on a nearly full disk;
// erring low costs a half-written bundle.
constexpr std::uint64_t allocationBlock = 4096;

std::uint64_t unpackedSize(const TarListing& listing) {
  std::uint64_t total = 0;
  for (const TarMember& member : listing.members) {
    std::uint64_t blocks = (member.size + allocationBlock - 1) / allocationBlock;
    total += (member.type == '5' ? 1 : blocks) * allocationBlock;
  }
  return total;
}

bool writeText(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "hollowfen-bundle-describe: cannot write %s: %s\n",
                 path, std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: hollowfen-bundle-describe ARCHIVE OUTPUT.cc "
                 "CHECKSUM-FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "hollowfen-bundle-describe: cannot read %s: %s\n",
                 argv[1], std::strerror(errno));
    return 1;
  }
  const std::string archive = bytes.str();
  TarListing listing = readTar(archive);
  if (!listing.error.empty()) {
    std::fprintf(stderr, "hollowfen-bundle-describe: %s: %s\n", argv[1],
                 listing.error.c_str());
    return 1;
  }

  char checksum[17];
  std::snprintf(checksum, sizeof checksum, "%016" PRIx64,
                checksumOf(reinterpret_cast<const unsigned char*>(archive.data()),
                           archive.size()));
  std::string source =
      "// Made by the build from the embedded archive; do not edit.\n"
      "#include \"bundle/BundleArchive.h\"\n\n"
      "const std::uint64_t bundleArchiveChecksum = 0x" +
      std::string(checksum) +
      "u;\n"
      "const std::uint64_t bundleUnpackedSize = " +
      std::to_string(unpackedSize(listing)) + "u;\n";
  std::string name = argv[1];
  name = name.substr(name.rfind('/') + 1);
  return writeText(argv[2], source) &&
                 writeText(argv[3], "XXH3_64 " + std::string(checksum) + "  " +
                                        name + "\n")
             ? 0
             : 1;
}
