// PNG files of the headless window, the same on every build: 8-bit RGB, compressed by
// stb_image_write (its own deflate, filters chosen per row), whose output depends only on
// the pixels. Includes only std; png_file.cpp is the only code that sees the library.
#pragma once

#include <cstdio>

// Writes width x height pixels of rgb (rows top to bottom, three bytes per pixel) to f as
// a PNG file; false when the picture is empty or a write fails.
bool WritePngFile(std::FILE* f, int width, int height, const unsigned char* rgb);
