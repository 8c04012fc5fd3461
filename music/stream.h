// Streams: the table of five operations the module loader reads through, and
// the one implementation this system installs, a MemoryFile over a module held
// in memory (the embedded module in the show).
#pragma once
#include <cstddef>
#include <cstdint>

using StreamOpen = void* (*)(const char* name);
using StreamClose = void (*)(void* handle);
using StreamRead = int32_t (*)(void* destination, int32_t bytes, void* handle);
using StreamSeek = void* (*)(void* handle, int32_t offset, int32_t origin);
using StreamTell = int32_t (*)(void* handle);

struct StreamOps {
  StreamOpen open;
  StreamClose close;
  StreamRead read;
  StreamSeek seek;
  StreamTell tell;
};

// The active table; all five entries null until io_install succeeds.
extern StreamOps stream_ops;

struct Stream {
  void* handle;
};

// Seek origins.
inline constexpr int32_t IO_SEEK_SET = 0;
inline constexpr int32_t IO_SEEK_CUR = 1;
inline constexpr int32_t IO_SEEK_END = 2;

// Installs the five operations; if any is missing, clears all five.
void io_install(StreamOpen open, StreamClose close, StreamRead read, StreamSeek seek, StreamTell tell);
bool io_installed();
Stream* io_open(const char* name);
void io_close(Stream* stream);
int32_t io_read(void* destination, int32_t bytes, Stream* stream);
void io_seek(Stream* stream, int32_t offset, int32_t origin);
int32_t io_tell(Stream* stream);

struct MemoryFile {
  int32_t length;
  int32_t position;  // 0..length
  const unsigned char* data;
};

// The bytes mf_open serves. music_start points it at the embedded module;
// the offline renderer at the module it is given.
void mf_set_source(const unsigned char* data, uint32_t bytes);

void* mf_open(const char* name);
void mf_close(void* file);
int32_t mf_read(void* destination, int32_t bytes, void* file);
void* mf_seek(void* file, int32_t offset, int32_t origin);
int32_t mf_tell(void* file);

// Zero-filled memory (null when the system refuses) for the music's records (streams, song, patterns,
// instruments, samples). The show never frees it; the offline renderer calls
// music_release_all before it loads the next module.
void* music_alloc(size_t bytes);
void music_release_all();
// The bytes music_alloc has handed out since the last music_release_all.
size_t music_held_bytes();
