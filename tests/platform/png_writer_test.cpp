// The PNG writer of the builds without libpng: its checksums against their published
// check values, and a picture of several deflate blocks read back chunk by chunk (and,
// where libpng is at hand, by libpng itself).
#include "platform/headless/png_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if ORBIVANE_HAVE_LIBPNG
#include <png.h>
#endif

namespace {

std::uint32_t BigEndian(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

const unsigned char* Bytes(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

TEST(PngWriter, ChecksumsGiveTheirCheckValues) {
  EXPECT_EQ(Crc32(Bytes("123456789"), 9), 0xCBF43926u);
  EXPECT_EQ(Crc32(Bytes("IEND"), 4), 0xAE426082u);  // the fixed CRC of every PNG's last chunk
  EXPECT_EQ(Adler32(Bytes("Wikipedia"), 9), 0x11E60398u);
  EXPECT_EQ(Adler32(Bytes(""), 0), 1u);
  // Running on: a checksum continued over a second part equals the one over the whole.
  EXPECT_EQ(Crc32(Bytes("6789"), 4, Crc32(Bytes("12345"), 5)), 0xCBF43926u);
  EXPECT_EQ(Adler32(Bytes("pedia"), 5, Adler32(Bytes("Wiki"), 4)), 0x11E60398u);
  // Long input, where Adler-32's sums wrap modulo 65521 many times (values of zlib).
  const std::vector<unsigned char> ff(100000, 0xFF);
  EXPECT_EQ(Adler32(ff.data(), ff.size()), 0x149A302Cu);
  EXPECT_EQ(Crc32(ff.data(), ff.size()), 0x68C6CEC4u);
}

// A 300 x 100 picture: 90,100 bytes of scanlines, two stored blocks.
class PngWriterPicture : public ::testing::Test {
 protected:
  static constexpr int W = 300, H = 100;
  void SetUp() override {
    rgb.resize(W * H * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 7 + i / 900);
    path = ::testing::TempDir() + "orbivane_png_writer_test.png";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(WriteStoredPng(f, W, H, rgb.data()));
    std::fclose(f);
    f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    for (int ch; (ch = std::fgetc(f)) != EOF;) file.push_back(static_cast<unsigned char>(ch));
    std::fclose(f);
  }
  void TearDown() override { std::remove(path.c_str()); }
  std::vector<unsigned char> rgb, file;
  std::string path;
};

TEST_F(PngWriterPicture, ChunksAndStoredBlocksHoldTheScanlines) {
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ASSERT_GT(file.size(), 8u);
  ASSERT_EQ(std::memcmp(file.data(), signature, 8), 0);
  std::vector<std::string> types;
  std::vector<unsigned char> zlib;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t len = BigEndian(&file[at]);
    ASSERT_LE(at + 12 + len, file.size());
    types.emplace_back(reinterpret_cast<const char*>(&file[at + 4]), 4);
    EXPECT_EQ(BigEndian(&file[at + 8 + len]), Crc32(&file[at + 4], len + 4)) << types.back();
    if (types.back() == "IHDR") {
      ASSERT_EQ(len, 13u);
      EXPECT_EQ(BigEndian(&file[at + 8]), std::uint32_t{W});
      EXPECT_EQ(BigEndian(&file[at + 12]), std::uint32_t{H});
      EXPECT_EQ(file[at + 16], 8);  // bits per sample
      EXPECT_EQ(file[at + 17], 2);  // RGB
    }
    if (types.back() == "IDAT") zlib.insert(zlib.end(), &file[at + 8], &file[at + 8 + len]);
    at += 12 + len;
  }
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

  // zlib: header, stored blocks with LEN and its complement, Adler-32 of the data.
  ASSERT_GE(zlib.size(), 6u);
  EXPECT_EQ((zlib[0] * 256 + zlib[1]) % 31, 0);
  std::vector<unsigned char> raw;
  std::size_t at = 2;
  int blocks = 0;
  for (bool last = false; !last; ++blocks) {
    ASSERT_LE(at + 5, zlib.size());
    last = (zlib[at] & 1) != 0;
    EXPECT_EQ(zlib[at] >> 1, 0) << "stored";
    const unsigned len = zlib[at + 1] | (zlib[at + 2] << 8), nlen = zlib[at + 3] | (zlib[at + 4] << 8);
    EXPECT_EQ(len ^ 0xFFFFu, nlen);
    ASSERT_LE(at + 5 + len, zlib.size());
    raw.insert(raw.end(), &zlib[at + 5], &zlib[at + 5 + len]);
    at += 5 + len;
  }
  EXPECT_EQ(blocks, 2);
  ASSERT_EQ(at + 4, zlib.size());
  EXPECT_EQ(BigEndian(&zlib[at]), Adler32(raw.data(), raw.size()));

  ASSERT_EQ(raw.size(), static_cast<std::size_t>(H * (3 * W + 1)));
  for (int y = 0; y < H; ++y) {
    EXPECT_EQ(raw[static_cast<std::size_t>(y * (3 * W + 1))], 0) << "filter of row " << y;
    ASSERT_EQ(std::memcmp(&raw[static_cast<std::size_t>(y * (3 * W + 1) + 1)],
                          &rgb[static_cast<std::size_t>(y * 3 * W)], 3 * W),
              0)
        << "row " << y;
  }
}

#if ORBIVANE_HAVE_LIBPNG
TEST_F(PngWriterPicture, LibpngReadsItBack) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size())) << image.message;
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> back(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr)) << image.message;
  EXPECT_EQ(image.width, static_cast<png_uint_32>(W));
  EXPECT_EQ(image.height, static_cast<png_uint_32>(H));
  EXPECT_EQ(back, rgb);
}
#endif

TEST(PngWriter, RefusesAnEmptyPicture) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  const unsigned char px[3] = {};
  EXPECT_FALSE(WriteStoredPng(f, 0, 1, px));
  EXPECT_FALSE(WriteStoredPng(f, 1, 0, px));
  std::fclose(f);
}

}  // namespace
