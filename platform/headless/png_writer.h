// A PNG writer of our own for builds without libpng (Windows): 8-bit RGB, no filter,
// the image data in stored (uncompressed) deflate blocks, with its own CRC-32 and
// Adler-32. Any PNG reader decodes it; it is larger than a compressed one. Includes only std.
#pragma once

#include <cstdint>
#include <cstdio>

// Writes width x height pixels of rgb (rows top to bottom, three bytes per pixel) to f;
// false when a write fails.
bool WriteStoredPng(std::FILE* f, int width, int height, const unsigned char* rgb);

// The checksums of the format, exposed for tests: CRC-32 (ISO 3309, as in zlib) and Adler-32.
std::uint32_t Crc32(const unsigned char* data, std::size_t n, std::uint32_t crc = 0);
std::uint32_t Adler32(const unsigned char* data, std::size_t n, std::uint32_t adler = 1);
