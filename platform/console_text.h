// The text channels of the backends that run in a terminal: a failure as a
// line on standard error, other text (usage, version) as it stands on
// standard output, each flushed at once so that it is there even when the
// process ends right after. The text's write tells whether it got out.
#pragma once
#include <cstdio>

inline void console_show_failure(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
}

inline bool console_show_text(const char* text) {
  const bool put = std::fputs(text, stdout) >= 0;
  const bool flushed = std::fflush(stdout) == 0;
  return put && flushed && !std::ferror(stdout);
}
