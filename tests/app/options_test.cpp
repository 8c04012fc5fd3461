/*
 * Checks the parsers for frame sizes, thread counts and show times directly, without a command
 * line around them. Each test walks a table of texts, with the output filled beforehand with a
 * value that no row expects. An accepted text must replace that value, and a refused one must
 * leave it in place and explain itself in the error buffer.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/options.h"

TEST(Options, FrameSizesInsideTheRangeAndDesktop) {
  struct Case {
    const char* text;
    bool ok;
    int32_t width, height;
    bool desktop;
    const char* message_part;  // for a refusal: a part of the message
  };
  // The accepted sizes include both ends of the range, and the refused ones step just past them,
  // as 159 and 4321 do. Nine digits are still read as a number and refused for range, but ten are
  // no frame size at all, even though 1234567890 would fit an int32_t. The x may be a capital,
  // while "desktop" may not have one.
  const Case cases[] = {
      {"1920x1080", true, 1920, 1080, false, nullptr},
      {"160x120", true, 160, 120, false, nullptr},
      {"7680X4320", true, 7680, 4320, false, nullptr},
      {"1000x500", true, 1000, 500, false, nullptr},
      {"desktop", true, 0, 0, true, nullptr},
      {"159x120", false, 0, 0, false, "159x120 is outside the sizes the show renders at: 160x120 to 7680x4320"},
      {"7680x4321", false, 0, 0, false, "7680x4321 is outside"},
      {"7681x100", false, 0, 0, false, "7681x100 is outside"},
      {"999999999x999999999", false, 0, 0, false, "999999999x999999999 is outside"},
      {"1234567890x480", false, 0, 0, false, "'1234567890x480' is not a frame size"},
      {"640", false, 0, 0, false, "'640' is not a frame size: give WIDTHxHEIGHT"},
      {"640x", false, 0, 0, false, "not a frame size"},
      {"x480", false, 0, 0, false, "not a frame size"},
      {"640x480 ", false, 0, 0, false, "not a frame size"},
      {"-640x480", false, 0, 0, false, "not a frame size"},
      {"640*480", false, 0, 0, false, "not a frame size"},
      {"Desktop", false, 0, 0, false, "not a frame size"},
      {"", false, 0, 0, false, "not a frame size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ShowOptions o;
    o.width = 11, o.height = 22;
    char error[200] = "";
    ASSERT_EQ(options_parse_size(c.text, &o, error, sizeof error), c.ok) << error;
    if (c.ok) {
      // For "desktop" the expected 0 x 0 means the parser has to overwrite the 11 and 22 set
      // above.
      EXPECT_EQ(o.width, c.width);
      EXPECT_EQ(o.height, c.height);
      EXPECT_EQ(o.desktop, c.desktop);
    } else {
      EXPECT_NE(std::string(error).find(c.message_part), std::string::npos) << error;
      EXPECT_EQ(o.width, 11) << "a refused size leaves the options alone";
    }
  }
}

TEST(Options, ThreadCounts) {
  // Both ends of 1 to 256 are tried with their outer neighbours. "08" must give 8, so a leading
  // zero does not switch to octal.
  struct Case {
    const char* text;
    bool ok;
    int32_t threads;
  } cases[] = {{"1", true, 1},    {"8", true, 8},     {"256", true, 256}, {"0", false, 0},  {"257", false, 0},
               {"-2", false, 0},  {"2.5", false, 0},  {"", false, 0},     {"four", false, 0}, {"08", true, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t n = -7;
    char error[200] = "";
    ASSERT_EQ(options_parse_threads(c.text, &n, error, sizeof error), c.ok);
    if (c.ok) {
      EXPECT_EQ(n, c.threads);
    } else {
      EXPECT_EQ(n, -7);
      EXPECT_NE(std::string(error).find("from 1 to 256"), std::string::npos) << error;
    }
  }
}

// Times round to the nearest millisecond with halves going up: 1.2345 gives 1235, 1.2344 gives
// 1234 and 0.0005 gives 1. The limit here is 3600 s, not the show's length, so 143.999 passes.
// Signs, exponents, spaces and a second point are refused.
TEST(Options, ShowTimesInWholeMilliseconds) {
  struct Case {
    const char* text;
    bool ok;
    int32_t ms;
  } cases[] = {{"0", true, 0},           {"75", true, 75000},     {"12.5", true, 12500},  {".25", true, 250},
               {"3.", true, 3000},       {"1.2345", true, 1235},  {"1.2344", true, 1234}, {"0.0005", true, 1},
               {"143.999", true, 143999}, {"3600", true, 3600000}, {"3600.001", false, 0}, {"99999", false, 0},
               {"-1", false, 0},         {"+5", false, 0},        {"1e2", false, 0},      {"abc", false, 0},
               {"", false, 0},           {".", false, 0},         {"1.2.3", false, 0},    {"12 ", false, 0},
               {"nan", false, 0},        {"1,5", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t ms = -7;
    char error[200] = "";
    ASSERT_EQ(options_parse_seconds(c.text, &ms, error, sizeof error), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(ms, c.ms);
    } else {
      EXPECT_EQ(ms, -7);
      EXPECT_NE(std::string(error).find("is not a show time"), std::string::npos) << error;
      // The message must also quote the refused text, so that the user sees which value was meant.
      EXPECT_NE(std::string(error).find(c.text), std::string::npos) << error;
    }
  }
}
