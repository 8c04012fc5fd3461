// tarnis-capture: records the show as its audience sees and hears it.
//
// The show runs through the same start-up, timeline, renderer and
// presentation as build/tarnis, on the headless platform: the setup dialog is
// answered with the chosen size, and the clock advances by exactly one
// frame's time per presented frame, so that every run on every machine gives
// the same frames. The music of the same stretch is rendered by the player's
// own offline path, the very samples the wave device would play.
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "core/arena.h"
#include "core/clock.h"
#include "app/options.h"
#include "app/startup.h"
#include "app/timeline.h"
#include "core/fpmath.h"
#include "display/display_desc.h"
#include "music/render.h"
#include "music/xm_loader.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_display.h"
#include "platform/platform.h"

extern const unsigned char embedded_module[];
extern const unsigned int embedded_module_size;

namespace {

constexpr const char* usage_text =
    "usage: tarnis-capture [options]\n"
    "Plays the whole show headless on a clock of exactly one frame's time per frame.\n"
    "\n"
    "  --size WxH      frame size from 160x120 to 7680x4320 (default 640x480)\n"
    "  --wide          fill a frame that is not 4:3 with a wider view instead of black bars\n"
    "  --threads N     render threads, 1 to 256 (default: one per core)\n"
    "  --fps N         frames per second of show time (default 60)\n"
    "  --start S       show time in seconds where recording starts, to the millisecond (default 0)\n"
    "  --end S         show time in seconds where recording stops (default: the end of the show)\n"
    "  --frames DIR    write the frames as DIR/frame_NNNNNN.png\n"
    "  --video FILE    encode frames and sound into FILE with ffmpeg (must be on PATH; not on Windows)\n"
    "  --wav FILE      write the music of the same stretch (44 100 Hz, 16-bit stereo)\n"
    "  --digests FILE  write a digest of every frame and of every second of the music (the golden file's form)\n"
    "  --bench         render without writing; print frames per second for each phase\n"
    "  --paced         with --bench: after each frame, sleep until the next one is due at --fps, as the\n"
    "                  player does, and print each phase's processor time per frame and share of a core\n"
    "  --round MODE    arithmetic of the show: down (default, the show's own frames) or nearest\n"
    "                  (its round-to-nearest frames, the only ones a WebAssembly build can compute)\n"
    "  --quiet         no progress bar\n"
    "  --help          this text\n";

// The show's length in milliseconds of show time: intro, the short (742 ticks
// of 256 units at 1.5 times real time), end pictures and fade. Only used for
// the progress bar; the show itself decides when it is over.
constexpr double show_length_ms = 8000.0 + 742 * 256 / 1.5 + 8000.0 + 1000.0;

struct Options {
  int width = 640, height = 480;
  int fps = 60;
  double start = 0;
  int32_t start_ms = 0;  // the same, as the player takes it
  double end = -1;
  std::string frames_dir, video, wav, digests;
  bool wide = false;
  int threads = 0;
  bool bench = false;
  bool paced = false;
  bool quiet = false;
  bool nearest = false;
};

Options opt;

// Capture state, updated once per presented frame.
uint64_t presented = 0;   // frames presented so far
uint64_t written = 0;     // frames written (or benchmarked)
FILE* video_pipe = nullptr;
#ifndef _WIN32
pid_t ffmpeg_pid = -1;
#endif
std::vector<uint8_t> rgb;
using Clock = std::chrono::steady_clock;
Clock::time_point last_frame_end;
Clock::time_point program_start;
double first_frame_ms = -1;  // from the dialog's answer to the first presented frame
struct PhaseStats {
  uint64_t frames = 0;
  double seconds = 0;
  double slowest = 0;
  double processor_seconds = 0;  // paced: the whole process's, between the frames' ends
};
PhaseStats phase_stats[4];
int last_percent = -1;
// Paced: when the next frame is due, and the processor time at the last frame's end.
Clock::time_point next_due;
double last_processor_seconds = 0;

// The processor time all the process's threads have used.
double processor_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

uint32_t frame_time_ms(uint64_t frame) { return static_cast<uint32_t>(frame * 1000 / opt.fps); }
// The first recorded frame's index on the frame clock: the show jumps there
// at once instead of playing the frames before it.
uint64_t first_frame = 0;

[[noreturn]] void fail(const char* fmt, const char* arg = "") {
  std::fprintf(stderr, "tarnis-capture: ");
  std::fprintf(stderr, fmt, arg);
  std::fprintf(stderr, "\n(see tarnis-capture --help)\n");
  std::exit(2);
}

double parse_number(const char* flag, const char* text, double lo, double hi) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(v >= lo && v <= hi)) {
    std::fprintf(stderr, "tarnis-capture: %s needs a number from %g to %g, not '%s'\n", flag, lo, hi, text);
    std::exit(2);
  }
  return v;
}

void parse_args(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) fail("%s needs a value", a.c_str());
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      if (plat_show_text(usage_text)) std::exit(0);
      std::fprintf(stderr, "tarnis-capture: cannot write to standard output: %s\n", std::strerror(errno));
      std::exit(1);
    } else if (a == "--size") {
      const char* v = value();
      ShowOptions size;
      char why[200];
      if (std::strcmp(v, "desktop") == 0) fail("--size desktop needs a screen; give the size as WxH");
      if (!options_parse_size(v, &size, why, sizeof why)) fail("--size: %s", why);
      opt.width = size.width;
      opt.height = size.height;
    } else if (a == "--wide") {
      opt.wide = true;
    } else if (a == "--threads") {
      int32_t n = 0;
      char why[200];
      if (!options_parse_threads(value(), &n, why, sizeof why)) fail("--threads: %s", why);
      opt.threads = n;
    } else if (a == "--fps") {
      const double v = parse_number("--fps", value(), 1, 1000);
      if (v != std::floor(v)) fail("--fps needs a whole number");
      opt.fps = static_cast<int>(v);
    } else if (a == "--start" || a == "--end") {
      // Show times as the player takes them, in whole milliseconds.
      int32_t ms = 0;
      char why[200];
      if (!options_parse_seconds(value(), &ms, why, sizeof why)) fail((a + ": %s").c_str(), why);
      (a == "--start" ? opt.start : opt.end) = ms / 1000.0;
      if (a == "--start") opt.start_ms = ms;
    } else if (a == "--frames") {
      opt.frames_dir = value();
    } else if (a == "--video") {
      opt.video = value();
    } else if (a == "--wav") {
      opt.wav = value();
    } else if (a == "--digests") {
      opt.digests = value();
    } else if (a == "--bench") {
      opt.bench = true;
    } else if (a == "--paced") {
      opt.paced = true;
    } else if (a == "--round") {
      const std::string v = value();
      if (v != "down" && v != "nearest") fail("--round must be down or nearest, not '%s'", v.c_str());
      opt.nearest = v == "nearest";
    } else if (a == "--quiet") {
      opt.quiet = true;
    } else {
      fail("unknown argument '%s'", a.c_str());
    }
  }
  if (opt.end >= 0 && opt.end <= opt.start) fail("--end must lie after --start");
  if (opt.bench && (!opt.frames_dir.empty() || !opt.video.empty() || !opt.wav.empty() || !opt.digests.empty()))
    fail("--bench writes nothing; leave out --frames, --video, --wav and --digests");
  if (opt.paced && !opt.bench) fail("--paced goes with --bench");
}

#ifndef _WIN32
bool on_path(const char* program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string dirs = path;
  size_t pos = 0;
  while (pos <= dirs.size()) {
    const size_t next = dirs.find(':', pos);
    const std::string dir = dirs.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    if (next == std::string::npos) break;
    pos = next + 1;
  }
  return false;
}
#endif

void put_u16(FILE* f, uint16_t v) { std::fputc(v & 0xFF, f), std::fputc(v >> 8, f); }
void put_u32(FILE* f, uint32_t v) { put_u16(f, v & 0xFFFF), put_u16(f, v >> 16); }

// FNV-1a, 64 bits: a digest that tells two frames or two stretches of sound
// apart, not a protection against anyone.
constexpr uint64_t fnv_basis = 0xcbf29ce484222325ull;
uint64_t fnv1a(uint64_t h, const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
  return h;
}

FILE* digest_file = nullptr;

// Closes a file that was written; false when a write or the close failed
// (a write's error stays with the stream, the close reports the last flush).
bool close_written(FILE* f) {
  const bool written = !std::ferror(f);
  const bool closed = std::fclose(f) == 0;
  return written && closed;
}

// Starts the embedded module and renders past its first `first` frames.
bool start_music_at(uint64_t first) {
  if (!music_render_begin(embedded_module, embedded_module_size)) {
    std::fprintf(stderr, "tarnis-capture: the embedded module was refused: %s\n", xm_load_error);
    return false;
  }
  std::vector<int16_t> block(2 * 4096);
  for (uint64_t skip = first; skip > 0;) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(skip, 4096));
    music_render_frames(block.data(), n);
    skip -= n;
  }
  return true;
}

// Opens the digest file and writes its header and the music's digests, one
// per second of samples (the last one over the rest), from show time start to
// end; the frames' digests follow as they are presented.
bool begin_digests(const std::string& path, double start_s, double end_s) {
  const uint64_t first = static_cast<uint64_t>(std::floor(start_s * MUSIC_RENDER_RATE));
  const uint64_t last = static_cast<uint64_t>(std::floor(end_s * MUSIC_RENDER_RATE));
  if (!start_music_at(first)) return false;
  digest_file = std::fopen(path.c_str(), "w");
  if (!digest_file) return false;
  std::fprintf(digest_file,
               "# Tarnis golden digests: FNV-1a 64 of each second of the music (16-bit stereo at 44 100 Hz)\n"
               "# and of each frame's shown pixels (red, green, blue bytes, rows top to bottom).\n"
               "# Lines: sound SECOND DIGEST; frame INDEX SHOW_MS PHASE DIGEST.\n"
               "size %dx%d\nfps %d\n%s",
               opt.width, opt.height, opt.fps, opt.nearest ? "round nearest\n" : "");
  std::vector<int16_t> block(2 * MUSIC_RENDER_RATE);
  for (uint64_t done = first, second = 0; done < last; ++second) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(last - done, MUSIC_RENDER_RATE));
    music_render_frames(block.data(), n);
    uint8_t bytes[4];
    uint64_t h = fnv_basis;
    for (uint32_t i = 0; i < 2 * n; ++i) {
      const uint16_t v = static_cast<uint16_t>(block[i]);
      bytes[0] = static_cast<uint8_t>(v), bytes[1] = static_cast<uint8_t>(v >> 8);
      h = fnv1a(h, bytes, 2);
    }
    std::fprintf(digest_file, "sound %llu %016llx\n", static_cast<unsigned long long>(second),
                 static_cast<unsigned long long>(h));
    done += n;
  }
  return !std::ferror(digest_file);
}

// The music from show time start to end, as 16-bit stereo at 44 100 Hz.
bool write_wav(const std::string& path, double start_s, double end_s) {
  const uint64_t first = static_cast<uint64_t>(std::floor(start_s * MUSIC_RENDER_RATE));
  const uint64_t last = static_cast<uint64_t>(std::floor(end_s * MUSIC_RENDER_RATE));
  if (!start_music_at(first)) return false;
  const uint32_t frames = static_cast<uint32_t>(last - first);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fwrite("RIFF", 1, 4, f);
  put_u32(f, 36 + frames * 4);
  std::fwrite("WAVEfmt ", 1, 8, f);
  put_u32(f, 16);
  put_u16(f, 1);
  put_u16(f, 2);
  put_u32(f, MUSIC_RENDER_RATE);
  put_u32(f, MUSIC_RENDER_RATE * 4);
  put_u16(f, 4);
  put_u16(f, 16);
  std::fwrite("data", 1, 4, f);
  put_u32(f, frames * 4);
  std::vector<int16_t> block(2 * 4096);
  for (uint32_t done = 0; done < frames;) {
    const uint32_t n = std::min<uint32_t>(frames - done, 4096);
    music_render_frames(block.data(), n);
    for (uint32_t i = 0; i < 2 * n; ++i) put_u16(f, static_cast<uint16_t>(block[i]));
    done += n;
  }
  return close_written(f);
}

#ifndef _WIN32
// Starts ffmpeg (without a shell, so file names are taken as they are)
// reading raw RGB frames on its standard input and the sound from a file.
FILE* start_ffmpeg(const std::string& sound) {
  int fds[2];
  if (pipe(fds) != 0) return nullptr;
  const std::string size = std::to_string(opt.width) + "x" + std::to_string(opt.height);
  const std::string rate = std::to_string(opt.fps);
  ffmpeg_pid = fork();
  if (ffmpeg_pid < 0) return nullptr;
  if (ffmpeg_pid == 0) {
    dup2(fds[0], 0);
    close(fds[0]);
    close(fds[1]);
    const char* args[] = {"ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24",
                          "-s", size.c_str(), "-r", rate.c_str(), "-i", "-", "-i", sound.c_str(),
                          // 4:2:0 video needs even sizes: an odd one gets a black column or row more.
                          "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "18", "-c:a", "aac",
                          "-b:a", "192k", "-shortest", opt.video.c_str(), nullptr};
    execvp("ffmpeg", const_cast<char* const*>(args));
    _exit(127);
  }
  close(fds[0]);
  return fdopen(fds[1], "w");
}
#endif

void progress(double show_ms, bool final) {
  if (opt.quiet || !isatty(2)) return;
  const double end_ms = opt.end >= 0 ? opt.end * 1000 : show_length_ms;
  const double begin_ms = opt.start * 1000;
  double frac = (show_ms - begin_ms) / (end_ms - begin_ms);
  frac = final ? 1.0 : std::min(1.0, std::max(0.0, frac));
  const int percent = static_cast<int>(frac * 100);
  if (percent == last_percent && !final) return;
  last_percent = percent;
  char bar[41];
  const int filled = static_cast<int>(frac * 40);
  for (int i = 0; i < 40; ++i) bar[i] = i < filled ? '#' : '.';
  bar[40] = '\0';
  std::fprintf(stderr, "\r[%s] %3d%%  %7.2f s", bar, percent, show_ms / 1000.0);
  if (final) std::fputc('\n', stderr);
  std::fflush(stderr);
}

void finish(int code);

// What the screen shows after the frame's blit, in the display's X8R8G8B8 layout.
void shown_to_rgb() {
  const int w = display_desc.width, h = display_desc.height;
  const uint8_t* shown = headless_display_shown();
  const int32_t pitch = headless_display_state()->pitch;
  try {
    rgb.resize(static_cast<size_t>(w) * h * 3);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "tarnis-capture: no memory to record %dx%d frames\n", w, h);
    finish(3);
  }
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(shown + static_cast<size_t>(y) * pitch);
    uint8_t* out = rgb.data() + static_cast<size_t>(y) * w * 3;
    for (int x = 0; x < w; ++x) {
      out[3 * x] = static_cast<uint8_t>(row[x] >> 16);
      out[3 * x + 1] = static_cast<uint8_t>(row[x] >> 8);
      out[3 * x + 2] = static_cast<uint8_t>(row[x]);
    }
  }
}

// The process's peak resident memory, from the kernel's own record.
long peak_memory_kib() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(f);
  return kib;
}

void finish(int code) {
  if (presented > 0) progress(frame_time_ms(presented - 1), true);
#ifndef _WIN32
  if (video_pipe) {
    std::fclose(video_pipe);
    int status = 0;
    if (waitpid(ffmpeg_pid, &status, 0) != ffmpeg_pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "tarnis-capture: ffmpeg failed to encode %s\n", opt.video.c_str());
      code = code ? code : 1;
    }
    video_pipe = nullptr;
    std::remove((opt.video + ".sound.wav").c_str());
  }
#endif
  if (digest_file && !close_written(digest_file)) {
    std::fprintf(stderr, "tarnis-capture: cannot write %s: %s\n", opt.digests.c_str(), std::strerror(errno));
    code = code ? code : 1;
  }
  digest_file = nullptr;
  if (opt.bench) {
    static const char* names[4] = {"intro", "main", "end", "fade"};
    for (int p = 0; p < 4; ++p) {
      const PhaseStats& s = phase_stats[p];
      if (!s.frames) continue;
      if (opt.paced) {
        std::printf("%-5s %6llu frames  paced at %d/s  %.2f ms of processor time a frame  %.1f %% of a core\n",
                    names[p], static_cast<unsigned long long>(s.frames), opt.fps,
                    s.processor_seconds * 1000 / s.frames, 100 * s.processor_seconds * opt.fps / s.frames);
      } else {
        std::printf("%-5s %6llu frames  %8.1f frames/s  slowest %.2f ms\n", names[p],
                    static_cast<unsigned long long>(s.frames), s.frames / s.seconds, s.slowest * 1000);
      }
    }
    std::printf("first frame %.1f ms after the dialog's answer\n", first_frame_ms);
    std::printf("peak memory %ld KiB\n", peak_memory_kib());
  }
  std::fprintf(stderr, "arena high water %zu of %zu bytes\n", arena_high_water(), arena_capacity());
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "tarnis-capture: cannot write to standard output: %s\n", std::strerror(errno));
    code = code ? code : 1;
  }
  std::fflush(stderr);
  std::_Exit(code);
}

// The clock's reading, counted from the first recorded frame, when the frame
// of index `frame` on the frame clock ends: the time of the frame after it.
uint32_t ticks_after(uint64_t frame) { return frame_time_ms(frame + 1) - frame_time_ms(first_frame); }

// Called by the headless display after each presented frame. The timeline
// samples the clock at the end of a frame for the next one, before the frame
// is shown: presented frame k is frame first_frame + k of the frame clock,
// and the reading the frame after it takes is set here.
void on_frame() {
  const Clock::time_point now = Clock::now();
  const uint64_t k = presented++;
  const uint64_t j = first_frame + k;  // frame index on the show's clock
  headless_set_ticks(ticks_after(j + 1));
  if (k == 0) {
    first_frame_ms = std::chrono::duration<double, std::milli>(now - program_start).count();
    last_frame_end = now;
    next_due = now;
    if (opt.paced) last_processor_seconds = processor_seconds();
  }
  const double show_ms = frame_time_ms(j);
  if (opt.end >= 0 && show_ms >= opt.end * 1000) finish(0);
  if (show_ms >= opt.start * 1000) {
    if (opt.bench) {
      const double dt = std::chrono::duration<double>(now - last_frame_end).count();
      PhaseStats& s = phase_stats[timeline_phase];
      ++s.frames;
      s.seconds += dt;
      s.slowest = std::max(s.slowest, dt);
      if (opt.paced) {
        const double used = processor_seconds();
        s.processor_seconds += used - last_processor_seconds;
        last_processor_seconds = used;
      }
    } else {
      if (!opt.frames_dir.empty() || video_pipe || digest_file) shown_to_rgb();
      if (digest_file) {
        // A write that fails (a full disk) ends the recording at once; the
        // close then reports it.
        if (std::fprintf(digest_file, "frame %llu %.0f %d %016llx\n", static_cast<unsigned long long>(written),
                         show_ms, static_cast<int>(timeline_phase),
                         static_cast<unsigned long long>(fnv1a(fnv_basis, rgb.data(), rgb.size()))) < 0) {
          finish(1);
        }
      }
      if (!opt.frames_dir.empty()) {
        char name[64];
        std::snprintf(name, sizeof name, "/frame_%06llu.png", static_cast<unsigned long long>(written));
        const std::string path = opt.frames_dir + name;
        if (!stbi_write_png(path.c_str(), display_desc.width, display_desc.height, 3, rgb.data(), display_desc.width * 3)) {
          std::fprintf(stderr, "\ntarnis-capture: cannot write %s\n", path.c_str());
          finish(1);
        }
      }
      if (video_pipe && std::fwrite(rgb.data(), 1, rgb.size(), video_pipe) != rgb.size()) {
        std::fprintf(stderr, "\ntarnis-capture: ffmpeg stopped taking frames\n");
        finish(1);
      }
    }
    ++written;
    progress(show_ms, false);
  }
  if (opt.paced) {
    // The next frame is due one frame's time after this one was; a frame
    // that came late starts the count again instead of running to catch up.
    next_due += std::chrono::microseconds(1000000 / opt.fps);
    const Clock::time_point after = Clock::now();
    if (next_due > after) {
      std::this_thread::sleep_until(next_due);
    } else {
      next_due = after;
    }
  }
  last_frame_end = Clock::now();
}

}  // namespace

int main(int argc, char** argv) {
  parse_args(argc, argv);
  // The frames of one arithmetic or the other, never a silent mix: a build
  // that cannot round down refuses to pass its frames off as the show's own.
  if (!opt.nearest && !fpmath_round_down()) {
    fail("this build cannot compute in round-down; record its round-to-nearest frames with --round nearest");
  }
  fpmath_round_nearest();
  show_numbers = opt.nearest ? SHOW_ROUND_NEAREST : SHOW_ROUND_DOWN;
  const double end_s = opt.end >= 0 ? opt.end : show_length_ms / 1000.0;

  if (!opt.frames_dir.empty()) {
    std::error_code error;
    std::filesystem::create_directory(opt.frames_dir, error);
    if (!std::filesystem::is_directory(opt.frames_dir, error)) fail("cannot make the directory '%s'", opt.frames_dir.c_str());
  }
  std::string sound_for_video;
#ifdef _WIN32
  if (!opt.video.empty()) {
    fail("--video is not available on Windows (it pipes frames into ffmpeg); record --frames and --wav instead");
  }
#else
  if (!opt.video.empty()) {
    if (!on_path("ffmpeg")) fail("--video needs ffmpeg on PATH (Debian package ffmpeg)");
    sound_for_video = opt.video + ".sound.wav";
    if (!write_wav(sound_for_video, opt.start, end_s)) fail("cannot write the sound for the video");
    video_pipe = start_ffmpeg(sound_for_video);
    if (!video_pipe) fail("cannot start ffmpeg");
  }
#endif
  if (!opt.wav.empty() && !write_wav(opt.wav, opt.start, end_s)) fail("cannot write '%s'", opt.wav.c_str());
  if (!opt.digests.empty() && !begin_digests(opt.digests, opt.start, end_s)) fail("cannot write '%s'", opt.digests.c_str());

  // The show itself: in a window of the chosen size, on the frame clock, no
  // sound device (the music was written above from the same player).
  show_options.width = opt.width;
  show_options.height = opt.height;
  show_options.windowed = 1;
  show_options.wide = opt.wide;
  show_options.threads = opt.threads;
  headless_display_reset();
  headless_display_set_refresh(opt.fps, true);
  headless_display_set_frame_hook(on_frame);
  headless_wave_available(false);
  headless_set_ticks(0);
  headless_set_exit_handler(finish);
  program_start = Clock::now();
  app_choose();
  app_start();
  timeline_begin();
  // The show starts with the first frame of the clock at or after --start:
  // a jump replays the frames before it as a run at this frame rate shows
  // them, so the frames recorded are those of a run from the start.
  first_frame = (static_cast<uint64_t>(opt.start_ms) * opt.fps + 999) / 1000;
  if (first_frame > 0) timeline_seek(static_cast<int32_t>(frame_time_ms(first_frame)));
  headless_set_ticks(ticks_after(first_frame));
  while (timeline_step()) {
  }
  finish(0);
}
