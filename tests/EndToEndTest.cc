// Runs the real installer in a pseudo-terminal with HOME in a fresh
// temporary folder, and compares what it prints, what it leaves on disk and
// how it exits.

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "setup/AgreementText.h"
#include "tests/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Paths to the built installer and the bundle archive it installs, both set by the build.
const std::string setupProgram = HOLLOWFEN_SETUP_PATH;
const std::string bundleArchive = HOLLOWFEN_BUNDLE_ARCHIVE;

const std::string rule = "================================\n";
const std::string banner =
    "Hollowfen 2.2.7 Setup Utility\nhttps://www.hollowfen.example/\n";
// No line feed: the answer the script types is echoed by the terminal straight after it.
const std::string prompt =
    "Do you agree to the terms of the above software license? [Y/N] ";
// Matches showAgreement: a blank line, the agreement text, the rule under it, then the prompt.
const std::string agreementScreen = "\n" + std::string(agreementText) + "\n" +
                                    "--------------------------------\n" +
                                    prompt;
// The path is printed with a tilde, not with the HOME the test sets.
const std::string confirmScreen =
    "\n\nConfirm Installation\n" + rule +
    "The program will be written to: ~/.vst3/Hollowfen_2.vst3\n\n"
    "Press the ENTER key to proceed.\n";
const std::string finishedScreen =
    "\n\nThanks!\n" + rule +
    "The plugin has been installed.\n"
    "To fully uninstall the it, delete ~/.vst3/Hollowfen_2.vst3.\n\n";
// The one line printed when a standard stream is not a terminal, with no banner before it.
const std::string refusal =
    "Hollowfen 2.2.7 Setup Utility: This program must be run in a terminal.\n";

std::string failedScreen(const std::string& sentence) {
  return "\n\nInstallation Failed\n" + rule + sentence + "\n\n";
}

// The typed "y" and the Enter for the confirm screen appear because the terminal echoes them;
// "Done." follows, and precedes the closing screen whether the install works or fails.
const std::string acceptedTranscriptUpToInstall =
    banner + agreementScreen + "y\n" + confirmScreen + "\n" + "Done.\n";

class EndToEndTest : public ::testing::Test {
 protected:
  fs::path bundleDir() const { return home.path() / ".vst3/Hollowfen_2.vst3"; }

  // Every run gets the fixture's fresh HOME unless the case sets its own, and after each run no
  // temporary archive may remain.
  TerminalRun run(RunOptions options) {
    if (!options.env.count("HOME"))
      options.env["HOME"] = home.path().string();
    TerminalRun result = runInTerminal(setupProgram, options);
    EXPECT_FALSE(archiveLeftBy(result.pid))
        << "a temporary archive was left in /tmp";
    return result;
  }

  TempDir home;
};

// Arguments, even ones that look like options or paths, must change nothing.
TEST_F(EndToEndTest, AcceptedRunInstallsTheBundleWhateverTheArguments) {
  const std::vector<std::vector<std::string>> argumentLists = {
      {}, {"--help"}, {"--uninstall", "-y", "/etc"}};
  for (const auto& args : argumentLists) {
    SCOPED_TRACE(args.empty() ? "no arguments" : args.front());
    // Removes the previous iteration's install so each run starts from an empty HOME.
    fs::remove_all(home.path() / ".vst3");
    TerminalRun result = run({.args = args, .script = acceptScript()});
    EXPECT_EQ(result.transcript, acceptedTranscriptUpToInstall + finishedScreen);
    EXPECT_EQ(result.status, 0);
    // The installed tree must equal the archive's contents exactly.
    EXPECT_EQ(readTree(bundleDir()), treeOfTar(readFile(bundleArchive)));
  }
}

TEST_F(EndToEndTest, DeclinedAnswersEndQuietlyWithNothingCreated) {
  struct Declined {
    std::string typed;
    bool endOfInput;
  };
  // Each answer that normalises to something other than an accepted form declines, as does closing
  // the input before any answer.
  const Declined answers[] = {{"\n", false},         {"n\n", false},
                              {"no\n", false},       {"yEs\n", false},
                              {"yes please\n", false}, {"Y/N\n", false},
                              {"", true}};
  for (const Declined& answer : answers) {
    SCOPED_TRACE(answer.endOfInput ? "end of input" : answer.typed);
    TerminalRun result =
        run({.script = {{prompt, answer.typed, answer.endOfInput}}});
    // Nothing follows the echoed answer: the run ends without another screen, with status 0 and an
    // empty HOME.
    EXPECT_EQ(result.transcript, banner + agreementScreen + answer.typed);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(fs::is_empty(home.path()));
  }
}

TEST_F(EndToEndTest, RefusesUnlessAllThreeStreamsAreTerminals) {
  // One descriptor at a time is replaced in the child before the installer starts: stdin by
  // /dev/null, stdout or stderr by a file.
  for (int redirected : {0, 1, 2}) {
    SCOPED_TRACE("descriptor " + std::to_string(redirected));
    TempDir elsewhere;
    const fs::path file = elsewhere.path() / "redirected";
    TerminalRun result = run({.script = acceptScript(), .inChild = [&] {
      int fd = redirected == 0
                   ? open("/dev/null", O_RDONLY)
                   : open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, redirected);
      close(fd);
    }});
    EXPECT_EQ(result.status, 1);
    // The refusal goes to std::cout, so it lands in the file when stdout is the one redirected and
    // on the terminal otherwise.
    if (redirected == 1) {
      EXPECT_EQ(result.transcript, "");
      EXPECT_EQ(readFile(file), refusal);
    } else {
      EXPECT_EQ(result.transcript, refusal);
    }
    EXPECT_TRUE(fs::is_empty(home.path()));
  }
}

TEST_F(EndToEndTest, ExistingInstallationIsOverlaid) {
  const fs::path resources = bundleDir() / "Contents/Resources";
  // An older install with a changed file and a file of the user's own.
  fs::create_directories(resources);
  { std::ofstream(resources / "moduleinfo.json") << "left from an old version"; }
  { std::ofstream(resources / "user-preset.txt") << "mine"; }

  TerminalRun result = run({.script = acceptScript()});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.transcript, acceptedTranscriptUpToInstall + finishedScreen);

  Tree installed = readTree(bundleDir());
  // The user's file must survive; with it removed, the rest must match the archive, so the changed
  // file was replaced.
  EXPECT_EQ(installed.at("Contents/Resources/user-preset.txt").content, "mine");
  installed.erase("Contents/Resources/user-preset.txt");
  EXPECT_EQ(installed, treeOfTar(readFile(bundleArchive)));
}

TEST_F(EndToEndTest, HomeIsTakenLiterallyByTheShell) {
  TempDir work;
  // A HOME full of quotes, substitutions and separators; any of them run by a shell would create a
  // file named pwned, pwned2 or pwned3.
  const fs::path hostileHome =
      home.path() / "my \"home\" 'x' $(touch pwned) `touch pwned2` ; touch pwned3";
  TerminalRun result = run({.env = {{"HOME", hostileHome.string()}},
                            .script = acceptScript(),
                            .inChild = [&] { (void)!chdir(work.path().c_str()); }});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.transcript, acceptedTranscriptUpToInstall + finishedScreen);
  EXPECT_EQ(readTree(hostileHome / ".vst3/Hollowfen_2.vst3"),
            treeOfTar(readFile(bundleArchive)));
  EXPECT_TRUE(fs::is_empty(work.path())) << "a command ran from HOME";
  // No file whose name starts with "pwned" may exist anywhere under the fixture's HOME, which
  // holds the unusual HOME.
  for (auto& entry : fs::recursive_directory_iterator(home.path()))
    EXPECT_EQ(entry.path().filename().string().rfind("pwned", 0),
              std::string::npos)
        << entry.path();
}

// Ends the installer while its temporary archive exists: a stand-in for tar
// says it has started and then waits to be stopped.
TEST_F(EndToEndTest, InterruptedInstallLeavesNoArchiveBehind) {
  TempDir tools;
  // PATH puts this folder ahead of /usr/bin and /bin: the real mkdir, and a tar script that prints
  // a line and sleeps, so the installer can be stopped mid-unpack.
  fs::create_symlink("/bin/mkdir", tools.path() / "mkdir");
  std::ofstream(tools.path() / "tar") << "#!/bin/sh\necho tar started\nexec sleep 60\n";
  // owner_all gives the script the execute bit it needs to run as tar.
  fs::permissions(tools.path() / "tar", fs::perms::owner_all);
  const std::string path = tools.path().string() + ":/usr/bin:/bin";

  struct Interruption {
    std::string name;
    Exchange action;
    int status;
    int signal;
    std::string ending;
  };
  // The two signal cases carry a signal instead of typed text; the installer must end by that
  // signal, reported as status -1, with nothing printed after tar's line.
  const Interruption cases[] = {
      // The terminal's Ctrl-C reaches tar; the installer outlives it and
      // says what happened.
      {"Ctrl-C", {"tar started\n", "\x03"}, 1, 0,
       failedScreen("Could not unpack the bundle into ~/.vst3/Hollowfen_2.vst3: "
                    "tar was stopped by signal 2 (Interrupt).")},
      {"SIGTERM", {"tar started\n", "", false, SIGTERM}, -1, SIGTERM,
       "tar started\n"},
      {"SIGHUP", {"tar started\n", "", false, SIGHUP}, -1, SIGHUP,
       "tar started\n"},
  };
  for (const Interruption& c : cases) {
    SCOPED_TRACE(c.name);
    // The interruption is added after the accept script, to happen once tar's line has appeared.
    std::vector<Exchange> script = acceptScript();
    script.push_back(c.action);
    TerminalRun result = run({.env = {{"PATH", path}}, .script = script});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.signal, c.signal);
    EXPECT_TRUE(result.transcript.ends_with(c.ending)) << result.transcript;
  }
}

// Each case breaks one step of the installation; the installer must stop
// there, say so, and exit with status 1.
struct FailureCase {
  std::string name;
  std::string sentence;
  std::function<void(const fs::path& home, RunOptions&)> arrange;
};

TEST_F(EndToEndTest, FailedStepsAreReportedAndNothingIsLeftBehind) {
  TempDir work, toolsWithoutTar;
  // A tools folder with mkdir but no tar, for the case that takes tar away from PATH.
  fs::create_symlink("/bin/mkdir", toolsWithoutTar.path() / "mkdir");
  const std::vector<FailureCase> cases = {
      {"HOME unset", "Could not find your home folder: HOME is not set.",
       [](const fs::path&, RunOptions& o) { o.env["HOME"] = std::nullopt; }},
      {"HOME empty", "Could not find your home folder: HOME is not set.",
       [](const fs::path&, RunOptions& o) { o.env["HOME"] = ""; }},
      {"HOME relative",
       "Could not find your home folder: HOME is not an absolute path.",
       [](const fs::path&, RunOptions& o) { o.env["HOME"] = "relative/home"; }},
      {"~/.vst3 is a file",
       "Could not create the folder ~/.vst3/Hollowfen_2.vst3: mkdir exited "
       "with status 1.",
       [](const fs::path& home, RunOptions&) {
         std::ofstream(home / ".vst3") << "not a folder";
       }},
      {"no tar on PATH",
       "Could not unpack the bundle into ~/.vst3/Hollowfen_2.vst3: tar could "
       "not be found or started.",
       [&](const fs::path&, RunOptions& o) {
         o.env["PATH"] = toolsWithoutTar.path().string();
       }},
      {"file size limit",
       "Could not write the temporary archive in /tmp: File too large.",
       [](const fs::path&, RunOptions& o) {
         o.inChild = [] {
           // Ignoring SIGXFSZ turns writing past the 4096-byte limit into a failed write, reported
           // as "File too large", instead of ending the process.
           signal(SIGXFSZ, SIG_IGN);
           rlimit limit{4096, 4096};
           setrlimit(RLIMIT_FSIZE, &limit);
         };
       }},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir caseHome;
    // Each case gets its own HOME before arrange changes the options.
    RunOptions options{.env = {{"HOME", caseHome.path().string()}},
                       .script = acceptScript()};
    c.arrange(caseHome.path(), options);
    // Keeps the case's own child setup and runs it after the change of folder, so both apply.
    auto arranged = options.inChild;
    options.inChild = [&] {
      (void)!chdir(work.path().c_str());
      if (arranged)
        arranged();
    };
    // Snapshot of HOME, compared afterwards only for the HOME cases, since in the others earlier
    // steps such as mkdir have already run.
    Tree before = readTree(caseHome.path());
    TerminalRun result = run(options);
    EXPECT_EQ(result.status, 1);
    // The run must reach the install like a successful one, then end with the failure screen and
    // never the success line.
    EXPECT_TRUE(result.transcript.starts_with(acceptedTranscriptUpToInstall))
        << result.transcript;
    EXPECT_TRUE(result.transcript.ends_with(failedScreen(c.sentence)))
        << result.transcript;
    EXPECT_EQ(result.transcript.find("The plugin has been installed."), std::string::npos);
    EXPECT_TRUE(fs::is_empty(work.path())) << "something was made in the "
                                              "current folder";
    if (c.name.starts_with("HOME")) {
      EXPECT_EQ(readTree(caseHome.path()), before);
    }
  }
}

}  // namespace
