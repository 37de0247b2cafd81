/*
 * Splits bulk writes into single characters so each passes through overflow, which pauses before
 * line feeds and flushes every character immediately.
 */
#include "console/SlowBuf.h"

#include <cstdio>
#include <thread>

std::streamsize SlowBuf::xsputn(const char* s, std::streamsize count) {
  for (std::streamsize i = 0; i < count; ++i)
    overflow(traits_type::to_int_type(s[i]));
  return count;
}

SlowBuf::int_type SlowBuf::overflow(int_type ch) {
  // EOF is handed back unchanged and prints nothing.
  if (traits_type::eq_int_type(ch, traits_type::eof()))
    return ch;
  if (ch == '\n')
    std::this_thread::sleep_for(lineFeedPause);  // resumes after signals
  std::fputc(ch, stdout);
  std::fflush(stdout);
  return ch;
}
