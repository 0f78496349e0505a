#include "platform/headless/png_writer.h"

#include <cstring>
#include <vector>

namespace {

struct TCrcTable {
  std::uint32_t v[256];
  TCrcTable() {
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      v[n] = c;
    }
  }
};

void PutU32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

// One chunk: length, type, data, CRC of type and data.
bool WriteChunk(std::FILE* f, const char type[4], const std::vector<unsigned char>& data) {
  std::vector<unsigned char> out;
  out.reserve(data.size() + 12);
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutU32(out, Crc32(out.data() + 4, data.size() + 4));
  return std::fwrite(out.data(), 1, out.size(), f) == out.size();
}

}  // namespace

std::uint32_t Crc32(const unsigned char* data, std::size_t n, std::uint32_t crc) {
  static const TCrcTable table;
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) crc = table.v[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
  return ~crc;
}

std::uint32_t Adler32(const unsigned char* data, std::size_t n, std::uint32_t adler) {
  std::uint32_t a = adler & 0xFFFFu, b = adler >> 16;
  for (std::size_t i = 0; i < n; ++i) {
    a = (a + data[i]) % 65521u;
    b = (b + a) % 65521u;
  }
  return (b << 16) | a;
}

bool WriteStoredPng(std::FILE* f, int width, int height, const unsigned char* rgb) {
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (width <= 0 || height <= 0 || std::fwrite(signature, 1, 8, f) != 8) return false;

  std::vector<unsigned char> header;
  PutU32(header, static_cast<std::uint32_t>(width));
  PutU32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  if (!WriteChunk(f, "IHDR", header)) return false;

  // The scanlines, each behind its filter byte 0 (none).
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  std::vector<unsigned char> raw;
  raw.reserve((rowBytes + 1) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    const unsigned char* row = rgb + rowBytes * static_cast<std::size_t>(y);
    raw.insert(raw.end(), row, row + rowBytes);
  }

  // A zlib stream of stored blocks of at most 65535 bytes each.
  std::vector<unsigned char> z = {0x78, 0x01};
  for (std::size_t at = 0;;) {
    const std::size_t len = raw.size() - at < 65535 ? raw.size() - at : 65535;
    const bool last = at + len == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<unsigned char>(len));
    z.push_back(static_cast<unsigned char>(len >> 8));
    z.push_back(static_cast<unsigned char>(~len));
    z.push_back(static_cast<unsigned char>(~len >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
             raw.begin() + static_cast<std::ptrdiff_t>(at + len));
    at += len;
    if (last) break;
  }
  PutU32(z, Adler32(raw.data(), raw.size()));
  return WriteChunk(f, "IDAT", z) && WriteChunk(f, "IEND", {});
}
