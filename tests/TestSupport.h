// What the tests share: temporary folders, running the installer in a
// pseudo-terminal, and reading a folder tree back.
#ifndef HOLLOWFEN_TESTS_TESTSUPPORT_H_
#define HOLLOWFEN_TESTS_TESTSUPPORT_H_

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A new folder under /tmp, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return dir; }

 private:
  std::filesystem::path dir;
};

// One exchange with the program: wait until `expect` has been printed (after
// the previous one), then type `send`. `endOfInput` sends the terminal's
// end-of-file character instead, and `signal` that signal to the program.
struct Exchange {
  std::string expect;
  std::string send;
  bool endOfInput = false;
  int signal = 0;  // sent to the program instead, when not 0
};

// Answers "y" to the licence question and ENTER to the confirmation.
std::vector<Exchange> acceptScript();

struct TerminalRun {
  std::string transcript;  // "\r\n" turned into "\n"
  int status = -1;         // exit status, or -1 if the program did not exit
  int signal = 0;          // the signal that ended it, if one did
  pid_t pid = -1;
};

struct RunOptions {
  std::vector<std::string> args;
  std::map<std::string, std::optional<std::string>> env;  // nullopt unsets
  std::vector<Exchange> script;
  // Runs in the child between fork and exec: redirections, limits...
  std::function<void()> inChild;
};

// Runs `program` with a pseudo-terminal as its standard input, output and
// error, plays `script`, and reads everything it prints until it exits.
TerminalRun runInTerminal(const std::string& program, const RunOptions& options);

struct TreeEntry {
  mode_t mode = 0;       // permission bits
  char type = 'f';       // 'f' file, 'd' folder, 'l' link
  std::string content;   // file bytes or link target
  bool operator==(const TreeEntry&) const = default;
};
using Tree = std::map<std::string, TreeEntry>;

// For readable test failures.
void PrintTo(const TreeEntry& entry, std::ostream* out);

// Every entry below `root`, keyed by its relative path ("." for the root).
Tree readTree(const std::filesystem::path& root);

// The same view of a tar archive's members (names without their "./").
Tree treeOfTar(const std::string& archiveBytes);

std::string readFile(const std::filesystem::path& path);

// Whether the installer that ran as process `pid` left its temporary
// archive in /tmp. Archives of other installers running meanwhile, such as
// a benchmark's, do not count.
bool archiveLeftBy(pid_t pid);

#endif  // HOLLOWFEN_TESTS_TESTSUPPORT_H_
