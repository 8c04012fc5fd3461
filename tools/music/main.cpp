// tarnis-music [--module FILE] [--seconds N] OUT.wav
//
// Renders a module (the embedded one by default) to a 16-bit stereo WAV file
// at 44 100 Hz through the music player's loader, replayer and mixer: exactly
// the stream the wave device would play. Without --seconds it renders one
// pass of the song's orders.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "music/render.h"
#include "music/xm_loader.h"

// Turns a module into a WAV file held wholly in memory before it is written. The module bytes,
// built in or read from a file, go to music_render_begin, which must accept them before the song
// length is asked for or any frame is rendered. The frame count then fixes the sizes in the
// header, so it is settled before the first header byte is appended.
extern const unsigned char embedded_module[];
extern const unsigned int embedded_module_size;

namespace {

// Low byte first, as WAV requires: 44100 (0xAC44) becomes 44 AC 00 00.
void put_u32(std::vector<unsigned char>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void put_u16(std::vector<unsigned char>& out, uint16_t v) {
  out.push_back(static_cast<unsigned char>(v));
  out.push_back(static_cast<unsigned char>(v >> 8));
}

int usage() {
  std::fprintf(stderr, "usage: tarnis-music [--module FILE] [--seconds N] OUT.wav\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string module_path;
  std::string out_path;
  // Negative means the option was not given; 0 is a valid request and gives a file with a header
  // and no samples.
  double seconds = -1.0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that comes last, without its value, fails this test and ends in the usage message
    // through the leading-dash branch.
    if (arg == "--module" && i + 1 < argc) {
      module_path = argv[++i];
    } else if (arg == "--seconds" && i + 1 < argc) {
      char* end = nullptr;
      seconds = std::strtod(argv[++i], &end);
      // The negated comparison also rejects NaN, and the check on end rejects trailing text such
      // as "12s".
      if (!end || *end != '\0' || !(seconds >= 0.0) || seconds > 24.0 * 3600.0) return usage();
    } else if (!arg.empty() && arg[0] == '-') {
      return usage();
    } else if (out_path.empty()) {
      out_path = arg;
    } else {
      return usage();
    }
  }
  if (out_path.empty()) return usage();

  std::vector<unsigned char> module;
  if (module_path.empty()) {
    module.assign(embedded_module, embedded_module + embedded_module_size);
  } else {
    std::ifstream in(module_path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "tarnis-music: cannot read %s\n", module_path.c_str());
      return 1;
    }
    module.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (!music_render_begin(module.data(), static_cast<uint32_t>(module.size()))) {
    std::fprintf(stderr, "tarnis-music: the module was refused: %s\n", xm_load_error);
    return 1;
  }
  const uint32_t frames = seconds >= 0.0 ? static_cast<uint32_t>(seconds * MUSIC_RENDER_RATE + 0.5)
                                         : music_render_song_frames();

  // Two channels of two bytes each. The literal 4s and 2 below rest on the same layout and must
  // change with it.
  const uint32_t data_bytes = frames * 4;
  std::vector<unsigned char> wav;
  wav.reserve(44 + data_bytes);
  const char* riff = "RIFF";
  wav.insert(wav.end(), riff, riff + 4);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36. One second gives 176400 data
  // bytes and 176436 here.
  put_u32(wav, 36 + data_bytes);
  const char* wave_fmt = "WAVEfmt ";
  wav.insert(wav.end(), wave_fmt, wave_fmt + 8);
  put_u32(wav, 16);
  put_u16(wav, 1);  // PCM
  put_u16(wav, MUSIC_RENDER_CHANNELS);
  put_u32(wav, MUSIC_RENDER_RATE);
  put_u32(wav, MUSIC_RENDER_RATE * 4);
  put_u16(wav, 4);
  put_u16(wav, 16);
  const char* data = "data";
  wav.insert(wav.end(), data, data + 4);
  put_u32(wav, data_bytes);

  std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
  music_render_frames(pcm.data(), frames);
  // The cast keeps the two's complement bits, so -2 is stored as FE FF.
  for (int16_t v : pcm) put_u16(wav, static_cast<uint16_t>(v));

  std::ofstream out(out_path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  // A failed open is caught here too, since writing to an unopened stream sets its error state.
  if (!out) {
    std::fprintf(stderr, "tarnis-music: cannot write %s\n", out_path.c_str());
    return 1;
  }
  std::printf("%s: %u frames (%.2f s)\n", out_path.c_str(), frames, frames / static_cast<double>(MUSIC_RENDER_RATE));
  return 0;
}
