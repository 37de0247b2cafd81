// SlowOutput puts a SlowBuf in front of std::cout for as long as it lives.
#ifndef HOLLOWFEN_CONSOLE_SLOWOUTPUT_H_
#define HOLLOWFEN_CONSOLE_SLOWOUTPUT_H_

#include <streambuf>

#include "console/SlowBuf.h"

// Owns the SlowBuf by value. The constructor installs it as std::cout's
// buffer; the destructor puts back the buffer that was there before, which
// SlowOutput never owned and so never flushes or deletes.
class SlowOutput {
 public:
  SlowOutput();
  ~SlowOutput();
  SlowOutput(const SlowOutput&) = delete;
  SlowOutput& operator=(const SlowOutput&) = delete;

 private:
  SlowBuf buf;
  std::streambuf* savedBuf;
};

#endif  // HOLLOWFEN_CONSOLE_SLOWOUTPUT_H_
