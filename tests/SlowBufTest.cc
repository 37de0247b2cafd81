/*
 * Tests SlowBuf, a stream buffer that pauses before writing a line feed, and SlowOutput, which
 * puts one into std::cout while it lives. CapturedStdout points descriptor 1 at a temporary file
 * and publishes its path in capturePath, and the sleep functions defined here then record what
 * that file held at each pause. A CapturedStdout must exist before the buffer writes, and its
 * destructor clears the path so later sleeps go unrecorded.
 */
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/SlowBuf.h"
#include "console/SlowOutput.h"
#include "tests/TestSupport.h"

namespace {

// What stdout held at each pause the buffer took.
std::vector<std::string> pauses;
// Empty whenever no CapturedStdout is alive, which turns the sleep hooks into plain sleeps.
std::string capturePath;

}  // namespace

// The buffer sleeps through the C++ library, which ends in one of these;
// defining them here lets the test see every pause and what was on the
// screen when it began, while still sleeping for real.
extern "C" int nanosleep(const timespec* request, timespec* remaining) {
  std::fflush(stdout);
  if (!capturePath.empty())
    pauses.push_back(readFile(capturePath));
  // The direct kernel call keeps the pause real, which the elapsed-time check relies on.
  return static_cast<int>(syscall(SYS_nanosleep, request, remaining));
}

extern "C" int clock_nanosleep(clockid_t clock, int flags,
                               const timespec* request, timespec* remaining) {
  std::fflush(stdout);
  if (!capturePath.empty())
    pauses.push_back(readFile(capturePath));
  return static_cast<int>(
      syscall(SYS_clock_nanosleep, clock, flags, request, remaining));
}

namespace {

// Makes the protected overflow and xsputn callable from the tests.
struct OpenSlowBuf : SlowBuf {
  using SlowBuf::overflow;
  using SlowBuf::xsputn;
};

// Points file descriptor 1 at a file for the life of the object.
class CapturedStdout {
 public:
  CapturedStdout() {
    std::fflush(stdout);
    // Kept so the destructor can put the original standard output back.
    saved = dup(STDOUT_FILENO);
    capturePath = (dir.path() / "stdout").string();
    int fd = open(capturePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    // Each test starts with no pauses left over from earlier tests.
    pauses.clear();
  }
  ~CapturedStdout() {
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    capturePath.clear();
  }
  std::string text() {
    std::fflush(stdout);
    return readFile(capturePath);
  }

 private:
  TempDir dir;
  int saved;
};

TEST(SlowBufTest, EndOfFileWritesNothingAndDoesNotPause) {
  CapturedStdout out;
  OpenSlowBuf buf;
  EXPECT_EQ(buf.overflow(SlowBuf::traits_type::eof()),
            SlowBuf::traits_type::eof());
  EXPECT_EQ(out.text(), "");
  EXPECT_TRUE(pauses.empty());
}

TEST(SlowBufTest, LineFeedIsWrittenAfterAPauseWithTheLineVisible) {
  CapturedStdout out;
  OpenSlowBuf buf;
  std::ostream stream(&buf);
  auto start = std::chrono::steady_clock::now();
  stream << "a\nb";
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(out.text(), "a\nb");
  // One pause for "a\nb", taken while only "a" was on screen, shows the line feed is written after
  // the pause.
  EXPECT_EQ(pauses, std::vector<std::string>{"a"});
  EXPECT_GE(elapsed, SlowBuf::lineFeedPause);
}

TEST(SlowBufTest, LineEndManipulatorPausesOnceForItsLineFeed) {
  CapturedStdout out;
  OpenSlowBuf buf;
  std::ostream stream(&buf);
  stream << "line" << std::endl << std::endl;
  EXPECT_EQ(out.text(), "line\n\n");
  // std::endl writes a line feed and then flushes; two of them give exactly two pauses, so the
  // flush adds none.
  EXPECT_EQ(pauses, (std::vector<std::string>{"line", "line\n"}));
}

TEST(SlowBufTest, BlockWriteWritesEveryByteAndReturnsItsCount) {
  CapturedStdout out;
  OpenSlowBuf buf;
  std::string block(1000, 'x');
  block[500] = static_cast<char>(255);
  // A byte of 255 and a NUL inside the block check that bytes pass through unchanged; the block
  // has no line feed, so no pause is expected.
  block[501] = '\0';
  EXPECT_EQ(buf.xsputn(block.data(), 1000), 1000);
  EXPECT_EQ(out.text(), block);
  EXPECT_TRUE(pauses.empty());
}

TEST(SlowBufTest, ByteOf255IsNotTakenForEndOfFile) {
  CapturedStdout out;
  OpenSlowBuf buf;
  std::ostream stream(&buf);
  stream.put(static_cast<char>(255));
  EXPECT_TRUE(stream.good());
  EXPECT_EQ(out.text(), std::string(1, static_cast<char>(255)));
}

TEST(SlowOutputTest, InstallsItsBufferAndPutsBackThePreviousOne) {
  std::ostringstream elsewhere;
  // Routing std::cout elsewhere first lets the test tell that SlowOutput restores the buffer it
  // found.
  std::streambuf* original = std::cout.rdbuf(elsewhere.rdbuf());
  {
    SlowOutput pacer;
    EXPECT_NE(std::cout.rdbuf(), elsewhere.rdbuf());
    EXPECT_NE(dynamic_cast<SlowBuf*>(std::cout.rdbuf()), nullptr);
  }
  EXPECT_EQ(std::cout.rdbuf(), elsewhere.rdbuf());
  std::cout.rdbuf(original);
}

}  // namespace
