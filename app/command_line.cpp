/*
 * Walks the arguments once from left to right, collecting the choices in a local ShowOptions that
 * replaces show_options only after the whole line has passed. Value parsing is left to the
 * options_parse functions, whose message goes to refuse with the option's name in front. Conflicts
 * between options are tested after the loop, so their order on the line does not matter. It has to
 * run before app_choose, which reads show_options to decide whether the setup dialog appears.
 */
#include "app/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/options.h"
#include "app/startup.h"
#include "app/timeline.h"
#include "platform/platform.h"

#ifndef TARNIS_VERSION
// Has to be a string literal, since --version joins it to its neighbours at compile time.
#define TARNIS_VERSION "unknown"
#endif

const char* const command_line_usage =
    "usage: tarnis [options]\n"
    "Plays the show. With none of --size, --windowed and --fullscreen the setup dialog asks how.\n"
    "\n"
    "  --size WxH       frame size, 160x120 to 7680x4320 (default 640x480),\n"
    "                   or desktop: fullscreen at the desktop's own size\n"
    "  --windowed       in a window of the frame's size\n"
    "  --fullscreen     on the whole screen (the default)\n"
    "  --wide           a frame that is not 4:3 shows a wider view instead of black bars\n"
    "  --threads N      render threads, 1 to 256 (default: as many as keep up, up to one per core)\n"
    "  --mute           without sound (M switches it on)\n"
    "  --start SECONDS  start at that show time; 0 is the intro's first frame\n"
    "  --unthrottled    frames back to back instead of once per screen refresh\n"
    "  --help, -h       this text\n"
    "  --version        the program's version\n"
    "\n"
    "Keys: Space pauses and resumes, Left and Right jump 10 s back and forward,\n"
    "Home starts over, M switches the sound off and on, Escape ends the show.\n"
    "\n"
    "Exit codes: 0 the show ended (by itself, Escape or closing the window), 2 no display,\n"
    "3 not enough memory, 4 the desktop's own size is outside the sizes the show renders at\n"
    "(--size desktop), 64 a bad command line, 74 this text or the version could not be written,\n"
    "130 and 143 ended by SIGINT and SIGTERM, 255 Die or Escape in the setup dialog.\n";

namespace {

// Both strings are passed to every format; one with a single %s ignores b. Overlong text is cut to
// 339 characters, which still fits in line after the 8 of the prefix.
[[noreturn]] void refuse(const char* fmt, const char* a, const char* b = "") {
  char line[400];
  char what[340];
  std::snprintf(what, sizeof what, fmt, a, b);
  std::snprintf(line, sizeof line, "tarnis: %s", what);
  plat_show_failure(line);
  std::fputs("\n", stderr);
  std::fputs(command_line_usage, stderr);
  std::fflush(stderr);
  plat_exit(EXIT_USAGE);
}

// The text asked for, then the end: 0 once it is out, EXIT_NO_OUTPUT with a
// line on standard error when it could not be written.
[[noreturn]] void show_and_exit(const char* text) {
  // Cleared first, so that an older error is not reported as the reason for this one.
  errno = 0;
  if (plat_show_text(text)) plat_exit(0);
  // Saved at once, because later library calls may change errno.
  const int error = errno;
  char line[200];
  std::snprintf(line, sizeof line, "tarnis: cannot write to standard output%s%s", error ? ": " : "",
                error ? std::strerror(error) : "");
  plat_show_failure(line);
  plat_exit(EXIT_NO_OUTPUT);
}

}  // namespace

void app_command_line(int argc, char** argv) {
  ShowOptions o = show_options;
  bool size_given = false, windowed_given = false, fullscreen_given = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // Takes the next argument whatever it looks like and moves i past it, so "--size --wide" hands
    // "--wide" to the size parser. Call it once per option.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) refuse("%s needs a value", a);
      return argv[++i];
    };
    char why[200] = "";
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      // Ends the process here: a bad option earlier on the line is refused first, later ones are
      // never read.
      show_and_exit(command_line_usage);
    } else if (std::strcmp(a, "--version") == 0) {
      show_and_exit("tarnis " TARNIS_VERSION "\n");
    } else if (std::strcmp(a, "--size") == 0) {
      if (!options_parse_size(value(), &o, why, sizeof why)) refuse("--size: %s", why);
      size_given = true;
    } else if (std::strcmp(a, "--windowed") == 0) {
      windowed_given = true;
    } else if (std::strcmp(a, "--fullscreen") == 0) {
      fullscreen_given = true;
    } else if (std::strcmp(a, "--wide") == 0) {
      o.wide = true;
    } else if (std::strcmp(a, "--threads") == 0) {
      if (!options_parse_threads(value(), &o.threads, why, sizeof why)) refuse("--threads: %s", why);
    } else if (std::strcmp(a, "--mute") == 0) {
      o.mute = true;
    } else if (std::strcmp(a, "--start") == 0) {
      const char* text = value();
      if (!options_parse_seconds(text, &o.start_ms, why, sizeof why)) refuse("--start: %s", why);
      // The screen's refresh rate is not known until app_start, so the length is taken on a 60 Hz
      // grid.
      const int32_t last = timeline_length_ms(60);
      if (o.start_ms > last) {
        char length[32];
        // Cut to hundredths, not rounded: 83456 ms reads 83.45.
        std::snprintf(length, sizeof length, "%d.%02d", static_cast<int>(last / 1000),
                      static_cast<int>(last % 1000 / 10));
        refuse("--start %s lies past the end of the show, which is %s s long", text, length);
      }
    } else if (std::strcmp(a, "--unthrottled") == 0) {
      o.unthrottled = true;
    } else if (a[0] == '-') {
      refuse("unknown option '%s'", a);
    } else {
      refuse("unexpected argument '%s' (the options all begin with --)", a);
    }
  }
  if (windowed_given && fullscreen_given) refuse("--windowed and --fullscreen exclude each other%s", "");
  if (o.desktop && windowed_given) refuse("--size desktop is fullscreen; leave out --windowed%s", "");
  // Left at 0 x 0, the size would make app_choose open the dialog despite the chosen output.
  // --size desktop counts as a given size and is not overwritten.
  if ((windowed_given || fullscreen_given) && !size_given) {
    // The size the setup dialog offers first.
    o.width = 640;
    o.height = 480;
  }
  o.windowed = windowed_given ? 1 : 0;
  show_options = o;
}
