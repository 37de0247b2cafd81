// Faults a user's machine can have, made real: small file systems mounted
// in a private mount namespace, and a damaged copy of the installer. Each
// run goes over a working installation, which must survive untouched.
// Needs root, for the mounts.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/TestSupport.h"

namespace fs = std::filesystem;

namespace {

const std::string setupProgram = HOLLOWFEN_SETUP_PATH;
const std::string bundleArchive = HOLLOWFEN_BUNDLE_ARCHIVE;

// Runs the installer in a new mount namespace, with a small tmpfs over
// /tmp and over HOME as asked. The case's folder, which may itself be
// under /tmp, is first bound to /mnt so that it stays in reach: it holds
// the installer to run, the home folder, the seed a tmpfs home is filled
// from, the copy of that home taken afterwards, the installer's process id
// and a listing of the namespace's /tmp.
const std::string namespaceScript = R"(
set -e
mount --bind "$WORK" /mnt
[ -z "$TMP_SIZE" ] || mount -t tmpfs -o size="$TMP_SIZE" tmpfs /tmp
export HOME=/mnt/home
if [ -n "$HOME_SIZE" ]; then
  mount -t tmpfs -o size="$HOME_SIZE" tmpfs /mnt/home
  cp -a /mnt/seed/. /mnt/home/
fi
set +e
sh -c 'echo $$ > /mnt/pid; exec /mnt/hollowfen-setup'
status=$?
ls -A /tmp > /mnt/tmp-listing
[ -z "$HOME_SIZE" ] || cp -a /mnt/home/. /mnt/after/
exit $status
)";

struct Fault {
  std::string name;
  std::string tmpSize;   // tmpfs over /tmp, or "" for the real one
  std::string homeSize;  // tmpfs over HOME, or ""
  bool damaged;          // run a copy with one bit of its archive flipped
  std::string sentence;  // regular expression for the failure's sentence
};

bool canMountInNamespace() {
  return geteuid() == 0 && std::system("unshare -m true 2>/dev/null") == 0;
}

void installOldVersion(const fs::path& home) {
  const fs::path bundle = home / ".vst3/Hollowfen_2.vst3/Contents";
  fs::create_directories(bundle / "x86_64-linux");
  fs::create_directories(bundle / "Resources");
  std::ofstream(bundle / "x86_64-linux/Hollowfen_2.so") << "a working module";
  std::ofstream(bundle / "Resources/moduleinfo.json") << "{\"Version\": \"2.2.6\"}";
}

// A copy of the installer, damaged if asked: one bit flipped half-way into
// its archive.
void copyInstaller(const fs::path& folder, bool damaged) {
  std::string program = readFile(setupProgram);
  if (damaged) {
    const std::string archive = readFile(bundleArchive);
    std::size_t at = program.find(archive);
    ASSERT_NE(at, std::string::npos) << "archive not found in the installer";
    program[at + archive.size() / 2] ^= 0x10;
  }
  fs::path copy = folder / "hollowfen-setup";
  std::ofstream(copy, std::ios::binary) << program;
  fs::permissions(copy, fs::perms::owner_all);
}

TEST(FaultInjectionTest, FaultsEndTheInstallBeforeAnythingIsWritten) {
  if (!canMountInNamespace())
    GTEST_SKIP() << "needs root and mount namespaces";
  const Fault faults[] = {
      {"/tmp too small for the archive", "16k", "", false,
       R"(Not enough free space in /tmp: [0-9.]+ MiB needed, [0-9.]+ MiB available\.)"},
      {"home too small for the bundle", "", "32k", false,
       R"(Not enough free space in /mnt/home/\.vst3/Hollowfen_2\.vst3: [0-9.]+ MiB needed, [0-9.]+ MiB available\.)"},
      {"damaged installer", "", "", true,
       R"(The installer is damaged: its embedded bundle does not match its checksum\. Download it again\.)"},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    TempDir work;
    const fs::path home = work.path() / "home", seed = work.path() / "seed",
                   after = work.path() / "after";
    fs::create_directories(after);
    installOldVersion(seed);
    fs::copy(seed, home, fs::copy_options::recursive);
    // The subtree only: a tmpfs root has its own mode.
    const Tree installed = readTree(seed / ".vst3");
    copyInstaller(work.path(), fault.damaged);

    TerminalRun result = runInTerminal(
        "/usr/bin/unshare",
        {.args = {"-m", "--propagation", "private", "sh", "-c", namespaceScript},
         .env = {{"WORK", work.path().string()},
                 {"TMP_SIZE", fault.tmpSize},
                 {"HOME_SIZE", fault.homeSize}},
         .script = acceptScript()});

    EXPECT_EQ(result.status, 1) << result.transcript;
    EXPECT_TRUE(std::regex_search(
        result.transcript,
        std::regex("Done\\.\n\n\nInstallation Failed\n=+\n" + fault.sentence +
                   "\n\n$")))
        << result.transcript;
    const pid_t installer = std::stoi(readFile(work.path() / "pid"));
    EXPECT_EQ(readFile(work.path() / "tmp-listing")
                  .find("Hollowfen_2.vst3-" + std::to_string(installer) + "-"),
              std::string::npos);
    EXPECT_FALSE(archiveLeftBy(installer));
    EXPECT_EQ(readTree((fault.homeSize.empty() ? home : after) / ".vst3"),
              installed);
  }
}

}  // namespace
