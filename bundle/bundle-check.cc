// hollowfen-bundle-check ARCHIVE.tar [OUTPUT.cc CHECKSUM-FILE]: the build's
// gate before a bundle archive is embedded. Silent with status 0 when the
// archive is sound; otherwise one line on standard error and status 1.
//
// Given the two output files, it also records what the installer must know
// of the archive before it writes anything: the archive's checksum, to catch
// a damaged download, and the room its contents take once unpacked. The
// figures go into a source file linked next to the archive, and the checksum
// also into a file beside the archive, for release notes and people.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "bundle/BundleCheck.h"
#include "bundle/Checksum.h"
#include "bundle/TarArchive.h"

namespace {

const char* self = "hollowfen-bundle-check";

bool readWhole(const char* path, std::string* bytes, std::string* error) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  char buffer[1 << 16];
  while (true) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      if (got < 0)
        *error = std::strerror(errno);
      close(fd);
      return got == 0;
    }
    bytes->append(buffer, static_cast<std::size_t>(got));
  }
}

// What a typical file system allocates: whole 4 KiB blocks per file, one
// block per folder. Erring high costs a refusal on a nearly full disk;
// erring low costs a half-written bundle.
std::uint64_t unpackedSize(const TarListing& listing) {
  constexpr std::uint64_t allocationBlock = 4096;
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
    std::fprintf(stderr, "%s: cannot write %s: %s\n", self, path,
                 std::strerror(errno));
    return false;
  }
  return true;
}

// Only for an archive that passed the check, so it reads.
bool record(const char* archivePath, const std::string& archive,
            const char* sourcePath, const char* checksumPath) {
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
      std::to_string(unpackedSize(readTar(archive))) + "u;\n";
  std::string name = archivePath;
  name = name.substr(name.rfind('/') + 1);
  return writeText(sourcePath, source) &&
         writeText(checksumPath,
                   "XXH3_64 " + std::string(checksum) + "  " + name + "\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: %s ARCHIVE.tar [OUTPUT.cc CHECKSUM-FILE]\n",
                 self);
    return 2;
  }
  std::string bytes, error;
  if (!readWhole(argv[1], &bytes, &error)) {
    std::fprintf(stderr, "%s: cannot read %s: %s\n", self, argv[1],
                 error.c_str());
    return 1;
  }
  std::string fault = checkBundle(bytes);
  if (!fault.empty()) {
    std::fprintf(stderr, "%s: %s: %s\n", self, argv[1], fault.c_str());
    return 1;
  }
  if (argc == 4 && !record(argv[1], bytes, argv[2], argv[3]))
    return 1;
  return 0;
}
