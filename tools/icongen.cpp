// orbivane-icongen [--maskable] SIZE FILE: writes the program's icon drawn at SIZE x SIZE
// pixels as a PNG (or binary PPM) file, for the desktop's icon theme, the Windows icon
// resource and the web page. --maskable draws it smaller, centred on black, wholly inside
// the safe zone of a maskable web app icon (the centred circle of 4/5 of the size), so that
// no mask of a launcher cuts it. Runs on the build machine. Exit status 0, 1 when the file
// cannot be written, 2 on a bad call.
#include "app/icon.h"
#include "platform/headless/headless.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const bool maskable = argc > 1 && std::string(argv[1]) == "--maskable";
  if (maskable) --argc, ++argv;
  char* end = nullptr;
  const long size = argc == 3 ? std::strtol(argv[1], &end, 10) : 0;
  if (argc != 3 || *end != '\0' || size < 1 || size > 1024) {
    std::fprintf(stderr, "usage: orbivane-icongen [--maskable] SIZE FILE.png (SIZE from 1 to 1024)\n");
    return 2;
  }
  const int n = static_cast<int>(size);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  if (maskable) {
    // A square of side s inside the circle of radius 2n/5 needs s <= 4n/(5 sqrt 2) = 0.5657 n.
    const int s = std::max(1, n * 56 / 100), at = (n - s) / 2;
    std::vector<std::uint32_t> inner(static_cast<std::size_t>(s) * static_cast<std::size_t>(s));
    DrawOrbivaneIcon(inner.data(), s);
    for (int y = 0; y < s; ++y)
      std::copy_n(inner.data() + static_cast<std::ptrdiff_t>(y) * s, s,
                  pixels.data() + static_cast<std::ptrdiff_t>(y + at) * n + at);
  } else {
    DrawOrbivaneIcon(pixels.data(), n);
  }
  std::string error;
  if (!WriteImage({pixels.data(), n, n}, argv[2], error)) {
    std::fprintf(stderr, "orbivane-icongen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
