#include "bundle/Install.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "bundle/BundleArchive.h"
#include "bundle/Product.h"

namespace {

const std::string tempFolder = "/tmp";

std::string errorText(int error) { return std::strerror(error); }

// The temporary copy of the archive that `tar` reads. Owns the file from
// create() to its own destruction, when the file is removed: a full copy of
// the bundle is never left behind in /tmp, however the install ends.
class TempArchive {
 public:
  TempArchive() = default;
  TempArchive(const TempArchive&) = delete;
  TempArchive& operator=(const TempArchive&) = delete;
  ~TempArchive() {
    if (!path.empty())
      unlink(path.c_str());
  }

  // O_EXCL creation with mode 0600: an existing file or link of the same
  // name is never opened or followed.
  StepResult create() {
    std::string pattern =
        tempFolder + "/" + std::string(bundleName) + "XXXXXX.tar";
    int fd = mkstemps(pattern.data(), 4);
    if (fd < 0)
      return Failure{"Could not create the temporary archive in " + tempFolder,
                     errorText(errno)};
    path = pattern;
    file = fdopen(fd, "wb");
    if (!file) {
      int error = errno;
      close(fd);
      return Failure{"Could not create the temporary archive in " + tempFolder,
                     errorText(error)};
    }
    return std::nullopt;
  }

  StepResult write(const unsigned char* bytes, std::size_t size) {
    std::FILE* f = file;
    file = nullptr;
    if (int error = writeFile(f, bytes, size))
      return Failure{"Could not write the temporary archive in " + tempFolder,
                     errorText(error)};
    return std::nullopt;
  }

  const std::string& name() const { return path; }

 private:
  std::string path;
  std::FILE* file = nullptr;
};

// The shell's word for how a command ended, for a user who was not
// watching: its own diagnostics, if any, are already on the terminal.
std::string describeEnd(const std::string& command, int status) {
  if (status == -1)
    return "the system shell could not be started (" + errorText(errno) + ")";
  if (WIFSIGNALED(status))
    return command + " was stopped by signal " +
           std::to_string(WTERMSIG(status)) + " (" +
           strsignal(WTERMSIG(status)) + ")";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
    return command + " could not be found or started";
  if (WIFEXITED(status))
    return command + " exited with status " +
           std::to_string(WEXITSTATUS(status));
  return command + " ended abnormally";
}

StepResult runCommand(const std::string& commandLine, const std::string& what) {
  std::string command = commandLine.substr(0, commandLine.find(' '));
  int status = std::system(commandLine.c_str());
  if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
    return std::nullopt;
  return Failure{what, describeEnd(command, status)};
}

// Without a home folder the shell leaves "~" as it is, and mkdir would make
// a folder named "~" wherever the installer happens to run.
StepResult checkHome() {
  const char* home = std::getenv("HOME");
  if (!home || !*home)
    return Failure{"Could not find your home folder", "HOME is not set"};
  if (home[0] != '/')
    return Failure{"Could not find your home folder",
                   "HOME is not an absolute path"};
  return std::nullopt;
}

}  // namespace

int writeFile(std::FILE* file, const unsigned char* bytes, std::size_t size) {
  errno = 0;
  std::size_t written = std::fwrite(bytes, 1, size, file);
  int error = written == size ? 0 : (errno ? errno : EIO);
  if (std::fclose(file) != 0 && error == 0)
    error = errno ? errno : EIO;
  return error;
}

StepResult install() {
  std::cout << "Done." << std::endl;

  if (auto failure = checkHome())
    return failure;

  TempArchive archive;
  if (auto failure = archive.create())
    return failure;
  if (auto failure = archive.write(bundleArchiveBegin, bundleArchiveSize))
    return failure;

  const std::string directory(bundleDirectory);
  if (auto failure = runCommand("mkdir -p " + directory,
                                "Could not create the folder " + directory))
    return failure;
  // The temporary name is ours and made of letters and digits only; the
  // quotes are there all the same.
  return runCommand("tar -xf '" + archive.name() + "' -C " + directory,
                    "Could not unpack the bundle into " + directory);
}
