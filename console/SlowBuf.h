// SlowBuf paces everything the setup utility prints: it writes each
// character straight to the C library's stdout and holds back line feeds.
#ifndef HOLLOWFEN_CONSOLE_SLOWBUF_H_
#define HOLLOWFEN_CONSOLE_SLOWBUF_H_

#include <chrono>
#include <streambuf>

// A stream buffer without a put area, so every character the stream writes
// arrives here. Each one is handed to stdout and flushed at once; a line feed
// is first delayed by `lineFeedPause`, so a finished line stays on screen for
// a moment before the cursor moves on. Syncing does nothing: there is never
// anything held back to flush.
class SlowBuf : public std::streambuf {
 public:
  static constexpr std::chrono::milliseconds lineFeedPause{20};

 protected:
  std::streamsize xsputn(const char* s, std::streamsize count) override;
  int_type overflow(int_type ch) override;
};

#endif  // HOLLOWFEN_CONSOLE_SLOWBUF_H_
