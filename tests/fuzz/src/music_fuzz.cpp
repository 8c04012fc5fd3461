// libFuzzer target: loads each input as a module through the memory reader
// and, when it is accepted, mixes two seconds of it block by block.
#include <cstddef>
#include <cstdint>

#include "music/render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  if (!music_render_begin(data, static_cast<uint32_t>(size))) return 0;
  static int16_t pcm[4410 * 2];
  for (int chunk = 0; chunk < 20; ++chunk) music_render_frames(pcm, 4410);
  return 0;
}
