// PNG files as the driver writes them on every build: read back by an independent decoder
// (stb_image) they give the very pixels written; the image data is compressed, not stored;
// the same pixels always give the same bytes.
#include "platform/headless/png_file.h"

#include <gtest/gtest.h>

#include "app/icon.h"
#include "platform/headless/headless.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> Slurp(const std::string& path) {
  std::vector<unsigned char> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    for (int ch; (ch = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<unsigned char>(ch));
    std::fclose(f);
  }
  return bytes;
}

std::uint32_t BigEndian(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The deflate block type of the first block of the image data (0 stored, 1 fixed, 2 dynamic).
int FirstBlockType(const std::vector<unsigned char>& file) {
  for (std::size_t at = 8; at + 12 <= file.size(); at += 12 + BigEndian(&file[at])) {
    if (std::string(reinterpret_cast<const char*>(&file[at + 4]), 4) == "IDAT" && BigEndian(&file[at]) >= 3)
      return (file[at + 8 + 2] >> 1) & 3;  // behind the two bytes of the zlib header
  }
  return -1;
}

struct Picture {
  const char* name;
  int width, height;
  std::vector<std::uint32_t> pixels;
};

std::vector<Picture> Pictures() {
  std::vector<Picture> all;
  Picture icon{"icon", 256, 256, std::vector<std::uint32_t>(256 * 256)};
  DrawOrbivaneIcon(icon.pixels.data(), 256);
  all.push_back(icon);
  // Every byte value in every channel, rows that differ: nothing for the filters to guess.
  Picture mixed{"mixed", 301, 97, std::vector<std::uint32_t>(301 * 97)};
  for (std::size_t i = 0; i < mixed.pixels.size(); ++i)
    mixed.pixels[i] =
        static_cast<std::uint32_t>((i * 2654435761u) & 0xFFFFFFu) ^ static_cast<std::uint32_t>(i / 301);
  all.push_back(mixed);
  Picture one{"one pixel", 1, 1, {0x123456}};
  all.push_back(one);
  return all;
}

TEST(PngFile, ReadBackGivesThePixelsWritten) {
  const std::string path = ::testing::TempDir() + "orbivane_png_file_test.png";
  for (Picture& p : Pictures()) {
    std::string error;
    ASSERT_TRUE(WriteImage({p.pixels.data(), p.width, p.height}, path, error)) << p.name << ": " << error;
    const std::vector<unsigned char> file = Slurp(path);
    int w = 0, h = 0, channels = 0;
    unsigned char* rgb =
        stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &channels, 3);
    ASSERT_NE(rgb, nullptr) << p.name << ": " << stbi_failure_reason();
    EXPECT_EQ(w, p.width) << p.name;
    EXPECT_EQ(h, p.height) << p.name;
    EXPECT_EQ(channels, 3) << p.name << ": RGB, no alpha";
    int differ = 0;
    for (std::size_t i = 0; i < p.pixels.size(); ++i) {
      const std::uint32_t back =
          (std::uint32_t{rgb[3 * i]} << 16) | (std::uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
      differ += back != p.pixels[i];
    }
    EXPECT_EQ(differ, 0) << p.name << ": pixels that read back otherwise";
    stbi_image_free(rgb);
  }
  std::remove(path.c_str());
}

TEST(PngFile, ImageDataIsCompressedAndTheBytesDependOnlyOnThePixels) {
  std::vector<std::uint32_t> icon(256 * 256);
  DrawOrbivaneIcon(icon.data(), 256);
  const std::string a = ::testing::TempDir() + "orbivane_png_a.png",
                    b = ::testing::TempDir() + "orbivane_png_b.png";
  std::string error;
  ASSERT_TRUE(WriteImage({icon.data(), 256, 256}, a, error)) << error;
  ASSERT_TRUE(WriteImage({icon.data(), 256, 256}, b, error)) << error;
  const std::vector<unsigned char> file = Slurp(a);
  EXPECT_EQ(file, Slurp(b));
  EXPECT_NE(FirstBlockType(file), 0) << "stored deflate blocks";
  EXPECT_GT(FirstBlockType(file), 0);
  EXPECT_LT(file.size(), 256u * 256u * 3u / 8u) << "the icon's 196,608 bytes of pixels hardly compressed";
  std::remove(a.c_str());
  std::remove(b.c_str());
}

TEST(PngFile, RefusesAnEmptyPicture) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  const unsigned char px[3] = {};
  EXPECT_FALSE(WritePngFile(f, 0, 1, px));
  EXPECT_FALSE(WritePngFile(f, 1, 0, px));
  std::fclose(f);
}

}  // namespace
