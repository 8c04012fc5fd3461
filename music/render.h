// Offline rendering of a module through the music player's own stream table,
// memory reader, loader, replayer and mixer: the very stream the wave device
// would play, mixed block by block as the output thread mixes it, without a
// device or a thread. Used by tools (tarnis-music), tests and benchmarks.
#pragma once
#include <cstdint>

// The stream's format: interleaved stereo, signed 16-bit, at this rate.
inline constexpr int MUSIC_RENDER_RATE = 44100;
inline constexpr int MUSIC_RENDER_CHANNELS = 2;

// Loads the module (a whole XM file of `bytes` bytes, which must stay valid
// for the call only) through the stream table and a MemoryFile over it, and
// resets the replayer and the voices to the start of the song. Releases the
// module loaded by an earlier call. False when the module is refused; the
// renderer then produces silence, and xm_load_error says why.
bool music_render_begin(const unsigned char* module, uint32_t bytes);

// Writes the next `frames` frames of the stream to out (2 x frames values,
// left then right). Successive calls continue where the last one stopped.
void music_render_frames(int16_t* out, uint32_t frames);

// Continues the stream at frame `frame` (forward or back): the frames that
// follow are exactly those a rendering from the start gives there. Nothing
// happens without a song.
void music_render_seek(uint64_t frame);

// Output frames of one pass through the song's orders from the start of the
// song (until playback returns to the restart position after the last order
// entry) for the module of the last successful music_render_begin; 0 without
// one. Capped at 30 minutes for songs whose pattern loops never let go.
// Does not disturb the rendering in progress.
uint32_t music_render_song_frames();
