// hollowfen-bundle-check ARCHIVE.tar: the build's gate before a bundle
// archive is embedded. Silent with status 0 when the archive is sound;
// otherwise one line on standard error and status 1.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "bundle/BundleCheck.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
  const char* self = "hollowfen-bundle-check";
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ARCHIVE.tar\n", self);
    return 2;
  }
  std::string bytes, error;
  if (!readWhole(argv[1], &bytes, &error)) {
    std::fprintf(stderr, "%s: cannot read %s: %s\n", self, argv[1],
                 error.c_str());
    return 1;
  }
  std::string fault = checkBundle(bytes);
  if (fault.empty())
    return 0;
  std::fprintf(stderr, "%s: %s: %s\n", self, argv[1], fault.c_str());
  return 1;
}
