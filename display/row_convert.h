// Row converters: one row of X8R8G8B8 staging pixels into one row of the
// display's layout. Low bits are dropped by truncation; every destination
// pixel comes from its own source pixel.
#pragma once
#include <cstdint>

using RowConverter = void (*)(const uint32_t* src, uint8_t* dst, int32_t count);

// 32 bits, red 0xFF0000: the source dwords unchanged.
void convert_row_x8r8g8b8(const uint32_t* src, uint8_t* dst, int32_t count);
// 32 bits, red 0xFF: (B << 16) | (G << 8) | R, top byte 0.
void convert_row_x8b8g8r8(const uint32_t* src, uint8_t* dst, int32_t count);
// 24 bits, red 0xFF0000: bytes B, G, R.
void convert_row_r8g8b8(const uint32_t* src, uint8_t* dst, int32_t count);
// 24 bits, red 0xFF: bytes R, G, B.
void convert_row_b8g8r8(const uint32_t* src, uint8_t* dst, int32_t count);
// 16 bits, red 0xF800: ((R >> 3) << 11) | ((G >> 2) << 5) | (B >> 3), little-endian.
void convert_row_r5g6b5(const uint32_t* src, uint8_t* dst, int32_t count);
// 16 bits, red 0x1F: ((B >> 3) << 11) | ((G >> 2) << 5) | (R >> 3), little-endian.
void convert_row_b5g6r5(const uint32_t* src, uint8_t* dst, int32_t count);
