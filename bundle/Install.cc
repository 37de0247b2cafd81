#include "bundle/Install.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

#include "bundle/BundleArchive.h"
#include "bundle/Checksum.h"
#include "bundle/Product.h"

namespace {

const std::string tempFolder = "/tmp";

std::string errorText(int error) { return std::strerror(error); }

// Signals that end the installer while its temporary archive exists: the
// user's Ctrl-C, a closed terminal, a kill. The handler removes the archive,
// then lets the signal do what it would have done. It can only use what is
// safe in a handler, so the name waits for it in a plain array.
constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};
char archiveToRemove[256];

extern "C" void removeArchiveAndEnd(int signal) {
  if (archiveToRemove[0])
    unlink(archiveToRemove);
  std::signal(signal, SIG_DFL);
  raise(signal);
}

// The temporary copy of the archive that `tar` reads. Owns the file from
// create() to its own destruction, when the file is removed: a full copy of
// the bundle is never left behind in /tmp, however the install ends.
class TempArchive {
 public:
  TempArchive() = default;
  TempArchive(const TempArchive&) = delete;
  TempArchive& operator=(const TempArchive&) = delete;
  ~TempArchive() {
    if (file)
      std::fclose(file);
    if (path.empty())
      return;
    unlink(path.c_str());
    for (std::size_t i = 0; i < std::size(endingSignals); ++i)
      sigaction(endingSignals[i], &savedActions[i], nullptr);
    archiveToRemove[0] = '\0';
  }

  // O_EXCL creation with mode 0600: an existing file or link of the same
  // name is never opened or followed.
  StepResult create() {
    // The process id in the name tells whose file it is.
    std::string pattern = tempFolder + "/" + std::string(bundleName) + "-" +
                          std::to_string(getpid()) + "-XXXXXX.tar";
    int fd = mkstemps(pattern.data(), 4);
    if (fd < 0)
      return Failure{"Could not create the temporary archive in " + tempFolder,
                     errorText(errno)};
    path = pattern;
    removeOnSignal();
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
  void removeOnSignal() {
    std::snprintf(archiveToRemove, sizeof archiveToRemove, "%s", path.c_str());
    struct sigaction action {};
    action.sa_handler = removeArchiveAndEnd;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(endingSignals); ++i) {
      sigaction(endingSignals[i], nullptr, &savedActions[i]);
      // Whoever started us with a signal ignored meant it to stay so.
      if (savedActions[i].sa_handler != SIG_IGN)
        sigaction(endingSignals[i], &action, nullptr);
    }
  }

  std::string path;
  std::FILE* file = nullptr;
  struct sigaction savedActions[std::size(endingSignals)] {};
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

// tar checks only its headers: a flipped bit inside a file would be
// unpacked without a word, over a working installation.
StepResult checkIntegrity() {
  if (checksumOf(bundleArchiveBegin, bundleArchiveSize) != bundleArchiveChecksum)
    return Failure{"The installer is damaged",
                   "its embedded bundle does not match its checksum. "
                   "Download it again"};
  return std::nullopt;
}

std::string inMiB(std::uint64_t bytes) {
  double mebibytes = bytes / (1024.0 * 1024.0);
  char text[32];
  std::snprintf(text, sizeof text, mebibytes < 10 ? "%.2f MiB" : "%.1f MiB",
                mebibytes);
  return text;
}

// The folder itself, or the nearest of its parents that exists: where the
// new folders will be made.
std::string nearestExistingFolder(std::string path) {
  struct stat info {};
  while (stat(path.c_str(), &info) != 0 && path.size() > 1)
    path.erase(std::max<std::size_t>(path.rfind('/'), 1));
  return path;
}

struct Room {
  std::string folder;
  std::uint64_t needed = 0;
};

// Checked before anything is written, so that a full disk ends the install
// before it starts rather than half-way through an existing bundle. When
// /tmp and the bundle share a file system, the archive and its unpacked
// copy must fit side by side.
StepResult checkRoom() {
  const std::string home = std::getenv("HOME");
  Room rooms[] = {
      {tempFolder, bundleArchiveSize},
      {nearestExistingFolder(home + std::string(bundleDirectory.substr(1))),
       bundleUnpackedSize},
  };
  struct stat first {}, second {};
  if (stat(rooms[0].folder.c_str(), &first) == 0 &&
      stat(rooms[1].folder.c_str(), &second) == 0 && first.st_dev == second.st_dev)
    rooms[0].needed = rooms[1].needed = rooms[0].needed + rooms[1].needed;

  for (const Room& room : rooms) {
    struct statvfs space {};
    if (statvfs(room.folder.c_str(), &space) != 0)
      return Failure{"Could not find the free space in " + room.folder,
                     errorText(errno)};
    std::uint64_t available =
        static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
    if (available < room.needed)
      return Failure{"Not enough free space in " + room.folder,
                     inMiB(room.needed) + " needed, " + inMiB(available) +
                         " available"};
  }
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
  if (auto failure = checkIntegrity())
    return failure;
  if (auto failure = checkRoom())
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
