// The player's command line: what each option sets, and what a command line
// that cannot be understood gives (exit code 64, a line naming the option or
// value, the usage on stderr) before anything opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/options.h"
#include "app/startup.h"
#include "platform/headless/headless.h"

namespace {

// Carries the exit code out of the code under test as an exception, so a command line that would
// end the process unwinds back to parse instead.
struct Exited {
  int code;
};
void throw_exit(int code) { throw Exited{code}; }

// -1000 cannot be mistaken for either code the tests expect of an exit, 0 or EXIT_USAGE.
struct Outcome {
  int code;  // -1000 when the parse returned
  std::string out, err;
};

// Takes the options without the program name, which it puts in front of its own copy. show_options
// goes back to its defaults before the parse and is left as the parse set it, so callers read the
// result there.
Outcome parse(std::vector<const char*> args) {
  args.insert(args.begin(), "tarnis");
  std::vector<char*> argv;
  // The cast only fits the char** parameter: the strings are literals, and writing through these
  // pointers would be undefined.
  for (const char* a : args) argv.push_back(const_cast<char*>(a));
  show_options = ShowOptions{};
  headless_set_exit_handler(throw_exit);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int code = -1000;
  try {
    app_command_line(static_cast<int>(argv.size()), argv.data());
  } catch (const Exited& e) {
    code = e.code;
  }
  // Reached on both paths, since the catch swallows Exited; both captures therefore end before the
  // next parse starts new ones. Braced initialisers run left to right.
  Outcome o{code, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
  headless_set_exit_handler(nullptr);
  return o;
}

}  // namespace

TEST(CommandLine, OptionsSetTheShowsChoices) {
  struct Case {
    std::vector<const char*> args;
    int32_t width, height, windowed;
    bool desktop, wide;
    int32_t threads, start_ms;
    bool mute, unthrottled;
  };
  // A size left at 0 x 0 means none was chosen; --windowed or --fullscreen alone fills in 640 x
  // 480. Start times are seconds turned into milliseconds, 12.5 giving 12500, and of two --size
  // options the later wins.
  const Case cases[] = {
      {{}, 0, 0, 0, false, false, 0, 0, false, false},  // the dialog asks
      {{"--size", "800x600", "--windowed"}, 800, 600, 1, false, false, 0, 0, false, false},
      {{"--size", "1920x1080"}, 1920, 1080, 0, false, false, 0, 0, false, false},
      {{"--fullscreen"}, 640, 480, 0, false, false, 0, 0, false, false},
      {{"--windowed"}, 640, 480, 1, false, false, 0, 0, false, false},
      {{"--size", "desktop", "--fullscreen"}, 0, 0, 0, true, false, 0, 0, false, false},
      {{"--wide", "--threads", "3", "--mute", "--start", "12.5", "--unthrottled"}, 0, 0, 0, false, true, 3, 12500,
       true, true},
      {{"--start", "143.6", "--size", "320x240", "--size", "400x300"}, 400, 300, 0, false, false, 0, 143600, false,
       false},
      {{"--start", "143.7"}, 0, 0, 0, false, false, 0, 143700, false, false},  // the show's last moment
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(c.args.begin(), c.args.end())));
    const Outcome o = parse(c.args);
    ASSERT_EQ(o.code, -1000) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(show_options.width, c.width);
    EXPECT_EQ(show_options.height, c.height);
    EXPECT_EQ(show_options.windowed, c.windowed);
    EXPECT_EQ(show_options.desktop, c.desktop);
    EXPECT_EQ(show_options.wide, c.wide);
    EXPECT_EQ(show_options.threads, c.threads);
    EXPECT_EQ(show_options.start_ms, c.start_ms);
    EXPECT_EQ(show_options.mute, c.mute);
    EXPECT_EQ(show_options.unthrottled, c.unthrottled);
  }
  // show_options is global, so the last case's choices would otherwise stay set for whatever runs
  // next.
  show_options = ShowOptions{};
}

TEST(CommandLine, HelpAndVersionGoToStandardOutputWithZero) {
  Outcome o = parse({"--help"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, command_line_usage);
  EXPECT_EQ(o.err, "");
  // A valid option before -h does not keep the help from ending the run.
  o = parse({"--size", "800x600", "-h"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, command_line_usage);
  o = parse({"--version"});
  EXPECT_EQ(o.code, 0);
  // rfind from position 0 can match only there, which makes it a prefix test.
  EXPECT_EQ(o.out.rfind("tarnis ", 0), 0u) << o.out;
  EXPECT_EQ(o.out.back(), '\n');
  // The first newline is also the last character, so the version is exactly one line.
  EXPECT_EQ(o.out.find('\n'), o.out.size() - 1);
}

TEST(CommandLine, WhatCannotBeUnderstoodIsNamedWithTheUsageAndSixtyFour) {
  struct Case {
    std::vector<const char*> args;
    const char* line;
  };
  // "12" does not read as a size at all, while 100x100 does but is out of range. 143.8 is just
  // past the 143.7 accepted above. In the last two rows each option is valid alone and only the
  // pair is refused.
  const Case cases[] = {
      {{"--frobnicate"}, "tarnis: unknown option '--frobnicate'"},
      {{"-x"}, "tarnis: unknown option '-x'"},
      {{"show.xm"}, "tarnis: unexpected argument 'show.xm'"},
      {{"--size"}, "tarnis: --size needs a value"},
      {{"--size", "12"}, "tarnis: --size: '12' is not a frame size"},
      {{"--size", "100x100"}, "tarnis: --size: a frame of 100x100 is outside the sizes the show renders at"},
      {{"--threads", "0"}, "tarnis: --threads: '0' is not a number of render threads"},
      {{"--start", "-3"}, "tarnis: --start: '-3' is not a show time"},
      {{"--start", "abc"}, "tarnis: --start: 'abc' is not a show time"},
      {{"--start", "143.8"}, "tarnis: --start 143.8 lies past the end of the show, which is 143.70 s long"},
      {{"--start", "500"}, "tarnis: --start 500 lies past the end of the show, which is 143.70 s long"},
      {{"--windowed", "--fullscreen"}, "tarnis: --windowed and --fullscreen exclude each other"},
      {{"--size", "desktop", "--windowed"}, "tarnis: --size desktop is fullscreen; leave out --windowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Outcome o = parse(c.args);
    EXPECT_EQ(o.code, EXIT_USAGE);
    EXPECT_EQ(o.out, "");
    // One line that names it, then the usage.
    ASSERT_EQ(o.err.rfind(c.line, 0), 0u) << o.err;
    // Searching from the end of the first line proves the usage comes after the message. Without a
    // newline, end is npos and that search fails too.
    const size_t end = o.err.find('\n');
    EXPECT_NE(end, std::string::npos);
    EXPECT_NE(o.err.find(command_line_usage, end), std::string::npos) << o.err;
    // An accepted --windowed would have set the width to 640, so 0 shows that a refused pair
    // leaves no default size behind.
    EXPECT_EQ(show_options.width, 0);
    EXPECT_FALSE(show_options.mute);
  }
  show_options = ShowOptions{};
}
