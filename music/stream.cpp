/*
 * Passes stream calls through an installable table of five function pointers, and implements those
 * five operations over a block of bytes in memory. io_open wraps the handle from the installed
 * open in a Stream, and the other io_ calls hand that handle back to the table. The source must be
 * set before opening, because mf_open copies its pointer and length at that moment. Stream and
 * MemoryFile records come from music_alloc, whose blocks form one chain that music_release_all
 * frees together.
 */
#include "music/stream.h"

#include <cstdlib>
#include <cstring>

StreamOps stream_ops = {nullptr, nullptr, nullptr, nullptr, nullptr};

void io_install(StreamOpen open, StreamClose close, StreamRead read, StreamSeek seek, StreamTell tell) {
  // All or nothing, so each io_ function needs to test only the entry it calls.
  if (open && close && read && seek && tell) {
    stream_ops = {open, close, read, seek, tell};
  } else {
    stream_ops = {nullptr, nullptr, nullptr, nullptr, nullptr};
  }
}

bool io_installed() {
  return stream_ops.open && stream_ops.close && stream_ops.read && stream_ops.seek && stream_ops.tell;
}

Stream* io_open(const char* name) {
  if (!stream_ops.open) return nullptr;
  Stream* stream = static_cast<Stream*>(music_alloc(sizeof(Stream)));
  if (!stream) return nullptr;
  stream->handle = stream_ops.open(name);
  return stream->handle ? stream : nullptr;
}

void io_close(Stream* stream) {
  if (stream && stream_ops.close) stream_ops.close(stream->handle);
}

int32_t io_read(void* destination, int32_t bytes, Stream* stream) {
  if (!stream || !stream_ops.read) return 0;
  return stream_ops.read(destination, bytes, stream->handle);
}

void io_seek(Stream* stream, int32_t offset, int32_t origin) {
  if (stream && stream_ops.seek) stream_ops.seek(stream->handle, offset, origin);
}

int32_t io_tell(Stream* stream) {
  if (!stream || !stream_ops.tell) return 0;
  return stream_ops.tell(stream->handle);
}

// ---- memory file ---------------------------------------------------------------

namespace {
const unsigned char* source_data = nullptr;
uint32_t source_bytes = 0;
}  // namespace

// Keeps the pointer, not a copy: the bytes must outlive every file opened on them.
void mf_set_source(const unsigned char* data, uint32_t bytes) {
  source_data = data;
  source_bytes = data ? bytes : 0;
  // MemoryFile holds its length as int32_t, so a larger source is cut to what that can express.
  if (source_bytes > 0x7fffffffu) source_bytes = 0x7fffffffu;
}

void* mf_open(const char* /*name*/) {
  MemoryFile* file = static_cast<MemoryFile*>(music_alloc(sizeof(MemoryFile)));
  if (!file) return nullptr;
  file->length = static_cast<int32_t>(source_bytes);
  file->position = 0;
  file->data = source_data;
  return file;
}

// Nothing to free here: the record stays in music_alloc's chain and the bytes belong to whoever
// set the source.
void mf_close(void* /*file*/) {}

int32_t mf_read(void* destination, int32_t bytes, void* handle) {
  MemoryFile* file = static_cast<MemoryFile*>(handle);
  int64_t n = bytes < 0 ? 0 : bytes;
  // At length 100 and position 90, a request for 17 bytes yields 10, and the next one yields 0.
  // The 64-bit n keeps the sum from overflowing.
  if (file->position + n >= file->length) n = file->length - file->position;
  if (n > 0) std::memcpy(destination, file->data + file->position, static_cast<size_t>(n));
  file->position += static_cast<int32_t>(n);
  return static_cast<int32_t>(n);
}

void* mf_seek(void* handle, int32_t offset, int32_t origin) {
  MemoryFile* file = static_cast<MemoryFile*>(handle);
  int64_t position = file->position;
  if (origin == IO_SEEK_SET) {
    position = offset;
  } else if (origin == IO_SEEK_CUR) {
    position += offset;
  } else if (origin == IO_SEEK_END) {
    position = static_cast<int64_t>(file->length) + offset;
  }
  // Clamping keeps position within 0..length, which mf_read relies on; an unknown origin leaves it
  // unchanged.
  if (position > file->length) position = file->length;
  if (position < 0) position = 0;
  file->position = static_cast<int32_t>(position);
  return file;
}

int32_t mf_tell(void* handle) { return static_cast<MemoryFile*>(handle)->position; }

// ---- allocation -------------------------------------------------------------------

namespace {
// Every block starts with a link to the block allocated before it, so the
// offline renderer can let go of a whole song at once.
struct AllocLink {
  AllocLink* previous;
  uint64_t bytes;  // the payload's size; also keeps the payload 16-byte aligned
};
AllocLink* last_alloc = nullptr;
size_t held_bytes = 0;
}  // namespace

void* music_alloc(size_t bytes) {
  // A zero-byte request still gets one payload byte, so the returned pointer lies inside the
  // block.
  AllocLink* link = static_cast<AllocLink*>(std::calloc(1, sizeof(AllocLink) + (bytes ? bytes : 1)));
  if (!link) return nullptr;
  link->previous = last_alloc;
  link->bytes = bytes;
  last_alloc = link;
  // Counts payload only, without the link in front.
  held_bytes += bytes;
  return link + 1;
}

size_t music_held_bytes() { return held_bytes; }

void music_release_all() {
  while (last_alloc) {
    // The link lives inside the block, so it is read before the free.
    AllocLink* previous = last_alloc->previous;
    std::free(last_alloc);
    last_alloc = previous;
  }
  held_bytes = 0;
}
