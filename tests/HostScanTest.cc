// Installs the bundle with the real installer and has a real VST3 host's
// scanner load it from where the installer put it.

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/TestSupport.h"

namespace fs = std::filesystem;

namespace {

const std::string scanner = VST3_SCANNER_PATH;

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string runCapturingOutput(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
      output.append(buffer, got);
    pclose(pipe);
  }
  return output;
}

TEST(HostScanTest, InstalledBundleIsFoundByAVst3Host) {
  ASSERT_FALSE(scanner.empty())
      << "install the host: apt-get install --no-install-recommends ardour";
  TempDir home, cache;
  TerminalRun install = runInTerminal(
      HOLLOWFEN_SETUP_PATH,
      {.env = {{"HOME", home.path().string()}},
       .script = acceptScript()});
  ASSERT_EQ(install.status, 0) << install.transcript;

  const fs::path bundle = home.path() / ".vst3/Hollowfen_2.vst3";
  // The scanner's exit status is 0 even when it finds nothing: only what it
  // prints tells.
  std::string output = runCapturingOutput(
      "LD_LIBRARY_PATH=" + quoted(fs::path(scanner).parent_path().string()) +
      " XDG_CACHE_HOME=" + quoted(cache.path().string()) + " " +
      quoted(scanner) + " " + quoted(bundle.string()));
  EXPECT_NE(output.find("Found Plugin: Hollowfen 2"), std::string::npos)
      << output;
}

}  // namespace
