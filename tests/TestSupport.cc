/*
 * Provides the shared test helpers: self-removing temporary folders, driving a program through a
 * pseudo-terminal, and reducing folders and tar archives to comparable maps. In runInTerminal the
 * child applies the environment changes and the inChild hook and then execs, while the parent
 * alternates between finding the next expected text in the output so far and polling for more,
 * until the terminal closes or five minutes pass.
 */
#include "tests/TestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "bundle/TarArchive.h"

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, so pattern ends up holding the created folder's
  // path.
  std::string pattern = "/tmp/hollowfen-test.XXXXXX";
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("mkdtemp failed");
  dir = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave folders without write permission behind.
  for (auto& entry : fs::recursive_directory_iterator(dir, ignored))
    if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
      fs::permissions(entry.path(), fs::perms::owner_all,
                      fs::perm_options::add, ignored);
  fs::remove_all(dir, ignored);
}

namespace {

// Drops a carriage return only when a line feed follows, undoing the terminal's "\n" to "\r\n"
// translation: "a\r\nb\r" becomes "a\nb\r".
std::string withoutCarriageReturns(const std::string& raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i)
    if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
      out += raw[i];
  return out;
}

}  // namespace

std::vector<Exchange> acceptScript() {
  // Expectations are matched against the cleaned output, so the second one's "\n" matches the
  // terminal's "\r\n".
  return {{"[Y/N] ", "y\n"}, {"Press the ENTER key to proceed.\n", "\n"}};
}

TerminalRun runInTerminal(const std::string& program,
                          const RunOptions& options) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0)
    throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    // A fixed umask makes the modes of created files predictable for readTree comparisons.
    umask(022);
    for (const auto& [name, value] : options.env) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    if (options.inChild)
      options.inChild();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : options.args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }

  std::string raw;
  // searchFrom makes each expectation match only text printed after the previous match, so a
  // prompt seen twice answers two exchanges in order.
  std::size_t searchFrom = 0;
  std::size_t next = 0;
  // A hung program fails the test instead of hanging the suite.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (next < options.script.size()) {
      const Exchange& exchange = options.script[next];
      std::string seen = withoutCarriageReturns(raw);
      std::size_t found = seen.find(exchange.expect, searchFrom);
      if (found != std::string::npos) {
        searchFrom = found + exchange.expect.size();
        ++next;
        if (exchange.signal) {
          kill(pid, exchange.signal);
        } else if (exchange.endOfInput) {
          termios attributes{};
          tcgetattr(master, &attributes);
          // The terminal's own end-of-file character, taken from its current settings, makes the
          // program's pending read report end of input.
          char eof = static_cast<char>(attributes.c_cc[VEOF]);
          (void)!write(master, &eof, 1);
        } else {
          (void)!write(master, exchange.send.data(), exchange.send.size());
        }
        // Checks the next exchange at once, since its text may already be in the output read so
        // far.
        continue;
      }
    }
    pollfd fd{master, POLLIN, 0};
    // The one-second timeout lets the loop recheck the deadline even when the program prints
    // nothing.
    if (poll(&fd, 1, 1000) <= 0)
      continue;
    char buffer[4096];
    ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0)
      break;  // EIO: every holder of the terminal has closed it
    raw.append(buffer, static_cast<std::size_t>(got));
  }

  TerminalRun run;
  int waitStatus = 0;
  // A child still running when reading stops is killed and reaped, so no process outlives the run.
  if (waitpid(pid, &waitStatus, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &waitStatus, 0);
  }
  close(master);
  run.transcript = withoutCarriageReturns(raw);
  run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
  run.signal = WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0;
  run.pid = pid;
  return run;
}

// Prints for example "f mode 644, 12 bytes", with the mode in octal.
void PrintTo(const TreeEntry& entry, std::ostream* out) {
  *out << entry.type << " mode " << std::oct << entry.mode << std::dec << ", "
       << entry.content.size() << " bytes";
}

std::string readFile(const fs::path& path) {
  // Binary mode keeps the bytes unchanged; a file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

Tree readTree(const fs::path& root) {
  Tree tree;
  auto add = [&](const fs::path& path, const std::string& key) {
    struct stat info {};
    // lstat describes a link itself rather than its target; an entry that vanished is left out.
    if (lstat(path.c_str(), &info) != 0)
      return;
    TreeEntry entry;
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
    entry.mode = info.st_mode & 07777;
    if (S_ISDIR(info.st_mode)) {
      entry.type = 'd';
    } else if (S_ISLNK(info.st_mode)) {
      entry.type = 'l';
      // Link modes are zeroed so links compare by target alone.
      entry.mode = 0;
      entry.content = fs::read_symlink(path).string();
    } else {
      entry.content = readFile(path);
    }
    tree[key] = entry;
  };
  add(root, ".");
  for (auto& entry : fs::recursive_directory_iterator(root))
    add(entry.path(), entry.path().lexically_relative(root).string());
  return tree;
}

Tree treeOfTar(const std::string& archiveBytes) {
  TarListing listing = readTar(archiveBytes);
  if (!listing.error.empty())
    throw std::runtime_error("unreadable archive: " + listing.error);
  Tree tree;
  for (const TarMember& member : listing.members) {
    std::string name = member.name;
    // Names are brought to readTree's keys: "./sub/" becomes "sub", and "./" becomes empty, stored
    // as ".".
    if (name.starts_with("./"))
      name.erase(0, 2);
    while (name.ends_with("/"))
      name.pop_back();
    TreeEntry entry;
    entry.mode = member.mode;
    // Tar type '5' is a directory and '2' a symbolic link; every other type is read as a file.
    if (member.type == '5') {
      entry.type = 'd';
    } else if (member.type == '2') {
      entry.type = 'l';
      entry.mode = 0;
      entry.content = member.linkName;
    } else {
      entry.content = std::string(member.data);
    }
    tree[name.empty() ? "." : name] = entry;
  }
  return tree;
}

bool archiveLeftBy(pid_t pid) {
  // The dash after the pid keeps process 12 from matching an archive of process 123.
  const std::string prefix = "Hollowfen_2.vst3-" + std::to_string(pid) + "-";
  for (auto& entry : fs::directory_iterator("/tmp")) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(prefix) && name.ends_with(".tar"))
      return true;
  }
  return false;
}
