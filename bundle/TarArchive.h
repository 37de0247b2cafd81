// Reads the members of a tar archive held in memory, for the build's check
// of a bundle and for the tests. The installer itself never parses its
// archive: it hands the bytes to tar.
#ifndef HOLLOWFEN_BUNDLE_TARARCHIVE_H_
#define HOLLOWFEN_BUNDLE_TARARCHIVE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TarMember {
  std::string name;      // as stored, GNU long names joined up
  char type = '0';       // '0' file, '1' hard link, '2' symlink, '5' folder...
  std::uint32_t mode = 0;
  std::uint64_t size = 0;
  std::string linkName;  // target of a link
  std::string_view data; // a regular file's bytes, inside the archive
  bool gnuFormat = false;  // magic and version read "ustar  \0"
};

// Views into `bytes` stay valid as long as `bytes` does.
struct TarListing {
  std::vector<TarMember> members;
  std::string error;  // empty when the whole archive was read
};

TarListing readTar(std::string_view bytes);

#endif  // HOLLOWFEN_BUNDLE_TARARCHIVE_H_
