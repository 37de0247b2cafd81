// bench-drive: runs the setup utility in a pseudo-terminal the way a user
// would (answers "y" to the licence question, presses ENTER on the
// confirmation screen), with HOME set to a fresh folder, and timestamps
// every byte it prints.
//
//   bench-drive [--label TEXT] [--home-parent DIR] [--csv] [--keep-home]
//               [--transcript FILE] [--timeout SECONDS] INSTALLER
//   bench-drive --csv-header
//   bench-drive --rusage COMMAND [ARGS...]
//
// What one run reports:
//   whole     from just before the fork to the reaping of the installer
//   install   from the arrival of the line feed that ends "Done." to the
//             arrival of the first byte after it, minus the paced pauses that
//             fall inside that window. The installer sleeps 20 ms before each
//             line feed and before nothing else, so the window holds one pause
//             when that first byte is a line feed (the closing screen starts
//             with one) and none otherwise.
//             install_less_typical_pause_s takes off the run's median
//             paced gap instead, which is what such a pause really took.
//   lf        how many line feeds were printed, the floor of the run
//             (count x 20 ms), and the largest and median gap between a
//             line feed and the byte before it; the line feed that ends the
//             install window is left out of the gaps, its gap is the install.
//   beyond    where the time beyond the floor went: to the first byte,
//             the gaps before bytes other than line feeds, what the gaps
//             before line feeds took beyond 20 ms each, the install, and
//             after the last byte. With the floor they add up to the whole.
//   memory    VmHWM of the installer process alone, read from /proc at every
//             line feed (the peak can only grow, and nothing but exit follows
//             the last line feed), RssAnon/RssFile right after the install,
//             and wait4's ru_maxrss, which is the larger of the installer's
//             own peak and that of any child it reaped (sh, mkdir, tar).
//
// --rusage runs COMMAND without a terminal and prints its wall time and
// ru_maxrss, for tools such as tar on their own.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double lineFeedPause = 0.020;
constexpr const char* agreementPrompt = "[Y/N] ";
constexpr const char* confirmPrompt = "Press the ENTER key to proceed.\n";
constexpr const char* doneLine = "Done.\n";
constexpr const char* installedModule =
    ".vst3/Hollowfen_2.vst3/Contents/x86_64-linux/Hollowfen_2.so";

double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double toSeconds(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
}

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "bench-drive: %s\n", message.c_str());
  std::exit(2);
}

struct Memory {
  long hwmKib = -1;
  long anonKib = -1;
  long fileKib = -1;
};

// Reads the installer's memory figures; fields are left at -1 once the
// process has gone (a zombie has no memory map to report).
Memory readMemory(pid_t pid) {
  Memory memory;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  auto value = [&](const char* key, long& into) {
    std::size_t n = std::strlen(key);
    if (line.compare(0, n, key) == 0)
      into = std::strtol(line.c_str() + n, nullptr, 10);
  };
  while (std::getline(status, line)) {
    value("VmHWM:", memory.hwmKib);
    value("RssAnon:", memory.anonKib);
    value("RssFile:", memory.fileKib);
  }
  return memory;
}

std::uintmax_t bytesUnder(const fs::path& root) {
  std::uintmax_t total = 0;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error))
    if (it->is_regular_file(error))
      total += it->file_size(error);
  return total;
}

void removeTree(const fs::path& root) {
  std::error_code error;
  for (auto& entry : fs::recursive_directory_iterator(root, error))
    if (entry.is_directory(error) && !entry.is_symlink(error))
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add,
                      error);
  fs::remove_all(root, error);
}

double median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Options {
  std::string installer;
  std::string label = "run";
  std::string homeParent;
  std::string transcript;
  bool csv = false;
  bool keepHome = false;
  double timeout = 600;
};

const char* csvHeader =
    "label,exit_status,whole_s,install_s,window_s,window_pauses,lf_count,"
    "floor_s,whole_over_floor,lf_gap_max_s,lf_gap_median_s,vmhwm_kib,"
    "rss_anon_after_install_kib,rss_file_after_install_kib,ru_maxrss_kib,"
    "cpu_user_s,cpu_sys_s,installed_bytes,bytes_printed,to_first_byte_s,"
    "character_time_s,pause_excess_s,after_last_byte_s,"
    "install_less_typical_pause_s";

int driveInstaller(const Options& options) {
  std::string homePattern = options.homeParent + "/hollowfen-home.XXXXXX";
  if (!mkdtemp(homePattern.data()))
    fail("cannot make a folder in " + options.homeParent + ": " +
         std::strerror(errno));
  // The installer wants an absolute HOME, whatever folder it was given.
  const fs::path home = fs::absolute(homePattern);

  const double start = now();
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0)
    fail(std::string("forkpty: ") + std::strerror(errno));
  if (pid == 0) {
    // No echo, so that the transcript holds only what the installer wrote,
    // and no LF -> CR LF mapping, so that each line feed is one byte that
    // arrives on its own.
    termios attributes{};
    if (tcgetattr(STDIN_FILENO, &attributes) == 0) {
      attributes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
      attributes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
      tcsetattr(STDIN_FILENO, TCSANOW, &attributes);
    }
    setenv("HOME", home.c_str(), 1);
    execl(options.installer.c_str(), options.installer.c_str(),
          static_cast<char*>(nullptr));
    std::fprintf(stderr, "exec %s: %s\n", options.installer.c_str(),
                 std::strerror(errno));
    _exit(127);
  }

  std::string text;
  std::vector<double> arrival;  // one timestamp per byte of `text`
  bool answeredAgreement = false;
  bool answeredConfirm = false;
  Memory peak;
  Memory afterInstall;
  std::size_t doneAt = std::string::npos;  // index of the LF ending "Done."
  bool timedOut = false;
  const double deadline = start + options.timeout;

  for (;;) {
    if (!answeredAgreement && text.find(agreementPrompt) != std::string::npos) {
      answeredAgreement = true;
      (void)!write(master, "y\n", 2);
    }
    if (answeredAgreement && !answeredConfirm &&
        text.find(confirmPrompt) != std::string::npos) {
      answeredConfirm = true;
      (void)!write(master, "\n", 1);
    }
    if (now() > deadline) {
      timedOut = true;
      break;
    }
    pollfd fd{master, POLLIN, 0};
    int ready = poll(&fd, 1, 1000);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      continue;
    char buffer[4096];
    ssize_t got = read(master, buffer, sizeof buffer);
    double t = now();
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;  // EIO: every holder of the terminal has closed it
    for (ssize_t i = 0; i < got; ++i) {
      text.push_back(buffer[i]);
      arrival.push_back(t);
      if (buffer[i] != '\n')
        continue;
      Memory m = readMemory(pid);
      peak.hwmKib = std::max(peak.hwmKib, m.hwmKib);
      if (doneAt == std::string::npos && text.size() >= std::strlen(doneLine) &&
          text.compare(text.size() - std::strlen(doneLine),
                       std::strlen(doneLine), doneLine) == 0)
        doneAt = text.size() - 1;
      else if (doneAt != std::string::npos && afterInstall.hwmKib < 0 &&
               m.hwmKib >= 0)
        afterInstall = m;
    }
  }

  if (timedOut) {
    // The installer and whatever it started share its session's group.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
  }
  int waitStatus = 0;
  rusage usage{};
  while (wait4(pid, &waitStatus, 0, &usage) < 0 && errno == EINTR) {
  }
  const double end = now();
  close(master);

  if (!options.transcript.empty()) {
    std::ofstream out(options.transcript, std::ios::binary);
    out << text;
  }

  const bool installed = fs::exists(home / installedModule);
  const std::uintmax_t installedBytes = bytesUnder(home / ".vst3");
  if (!options.keepHome)
    removeTree(home);
  else
    std::fprintf(stderr, "bench-drive: HOME kept at %s\n", home.c_str());

  int exitStatus = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
  if (timedOut)
    fail("the installer did not finish within " +
         std::to_string(options.timeout) + " s");
  if (doneAt == std::string::npos || doneAt + 1 >= text.size())
    fail("the installer never printed \"Done.\" and a screen after it");
  if (exitStatus != 0 || !installed ||
      text.find("Thanks!") == std::string::npos)
    fail("the installation did not succeed (exit status " +
         std::to_string(exitStatus) + "); the output ends:\n" +
         text.substr(text.size() > 400 ? text.size() - 400 : 0));

  const double window = arrival[doneAt + 1] - arrival[doneAt];
  const int windowPauses = text[doneAt + 1] == '\n' ? 1 : 0;
  const double install = window - windowPauses * lineFeedPause;

  // Where the time beyond the floor goes. The gaps between bytes add up,
  // with the time to the first byte and after the last, to the whole run.
  std::vector<double> gaps;
  int lineFeeds = 0;
  double characterTime = 0;  // gaps before bytes other than line feeds
  double pauseExcess = 0;    // gaps before line feeds, beyond 20 ms each
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n')
      ++lineFeeds;
    if (i == 0 || i == doneAt + 1)
      continue;
    double gap = arrival[i] - arrival[i - 1];
    if (text[i] == '\n') {
      gaps.push_back(gap);
      pauseExcess += gap - lineFeedPause;
    } else {
      characterTime += gap;
    }
  }
  // The pause in the window, taken as long as this run's typical paced
  // line feed instead of the nominal 20 ms: sleeping overshoots a little,
  // and the line feed's own write and delivery come with it.
  const double installLessTypicalPause =
      window - windowPauses * (gaps.empty() ? lineFeedPause : median(gaps));
  const double toFirstByte = arrival.front() - start;
  const double afterLastByte = end - arrival.back();
  const double whole = end - start;
  const double floor = lineFeeds * lineFeedPause;
  const double gapMax = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
  const double userSeconds = toSeconds(usage.ru_utime);
  const double systemSeconds = toSeconds(usage.ru_stime);

  if (options.csv) {
    std::printf("%s,%d,%.6f,%.6f,%.6f,%d,%d,%.3f,%.4f,%.6f,%.6f,%ld,%ld,%ld,%ld,"
                "%.3f,%.3f,%ju,%zu,%.6f,%.6f,%.6f,%.6f,%.6f\n",
                options.label.c_str(), exitStatus, whole, install, window,
                windowPauses, lineFeeds, floor, whole / floor, gapMax,
                median(gaps), peak.hwmKib, afterInstall.anonKib,
                afterInstall.fileKib, usage.ru_maxrss, userSeconds, systemSeconds,
                installedBytes, text.size(), toFirstByte, characterTime,
                pauseExcess, afterLastByte, installLessTypicalPause);
  } else {
    std::printf("whole run          %.3f s\n", whole);
    std::printf("install phase      %.3f ms (window %.3f ms, %d paced pause%s "
                "taken off)\n",
                install * 1e3, window * 1e3, windowPauses,
                windowPauses == 1 ? "" : "s");
    std::printf("line feeds         %d, floor %.3f s, run/floor %.4f\n",
                lineFeeds, floor, whole / floor);
    std::printf("gap before LF      max %.3f ms, median %.3f ms\n", gapMax * 1e3,
                median(gaps) * 1e3);
    std::printf("beyond the floor   %.3f ms: to first byte %.3f, %zu bytes "
                "%.3f, pauses beyond 20 ms %.3f, install %.3f, after last "
                "byte %.3f\n",
                (whole - floor) * 1e3, toFirstByte * 1e3, text.size(),
                characterTime * 1e3, pauseExcess * 1e3, install * 1e3,
                afterLastByte * 1e3);
    std::printf("installer VmHWM    %ld KiB (after install: RssAnon %ld KiB, "
                "RssFile %ld KiB)\n",
                peak.hwmKib, afterInstall.anonKib, afterInstall.fileKib);
    std::printf("wait4 ru_maxrss    %ld KiB (installer or a reaped child)\n",
                usage.ru_maxrss);
    std::printf("CPU (with children) user %.3f s, sys %.3f s\n", userSeconds,
                systemSeconds);
    std::printf("installed          %ju bytes\n", installedBytes);
  }
  return 0;
}

int measureCommand(char** argv) {
  const double start = now();
  pid_t pid = fork();
  if (pid < 0)
    fail(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    execvp(argv[0], argv);
    std::fprintf(stderr, "exec %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  int waitStatus = 0;
  rusage usage{};
  while (wait4(pid, &waitStatus, 0, &usage) < 0 && errno == EINTR) {
  }
  const double end = now();
  int exitStatus = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
  std::printf("%d,%.6f,%ld\n", exitStatus, end - start, usage.ru_maxrss);
  return exitStatus == 0 ? 0 : 1;
}

void usage() {
  std::fprintf(stderr,
               "usage: bench-drive [--label TEXT] [--home-parent DIR] [--csv] "
               "[--keep-home]\n"
               "                   [--transcript FILE] [--timeout SECONDS] "
               "INSTALLER\n"
               "       bench-drive --csv-header\n"
               "       bench-drive --rusage COMMAND [ARGS...]\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const char* tmp = std::getenv("TMPDIR");
  options.homeParent = tmp && *tmp ? tmp : "/tmp";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc)
        usage();
      return argv[++i];
    };
    if (arg == "--rusage") {
      if (i + 1 >= argc)
        usage();
      return measureCommand(argv + i + 1);
    } else if (arg == "--csv-header") {
      std::printf("%s\n", csvHeader);
      return 0;
    } else if (arg == "--label") {
      options.label = next();
    } else if (arg == "--home-parent") {
      options.homeParent = next();
    } else if (arg == "--transcript") {
      options.transcript = next();
    } else if (arg == "--timeout") {
      options.timeout = std::strtod(next().c_str(), nullptr);
    } else if (arg == "--csv") {
      options.csv = true;
    } else if (arg == "--keep-home") {
      options.keepHome = true;
    } else if (!arg.empty() && arg[0] == '-') {
      usage();
    } else if (options.installer.empty()) {
      options.installer = arg;
    } else {
      usage();
    }
  }
  if (options.installer.empty())
    usage();
  return driveInstaller(options);
}
