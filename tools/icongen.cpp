// orbivane-icongen [--maskable] SIZE FILE: writes the program's icon drawn at SIZE x SIZE
// pixels as a PNG (or binary PPM) file, for the desktop's icon theme, the Windows icon
// resource and the web page. --maskable draws it smaller, centred on black, wholly inside
// the safe zone of a maskable web app icon (the centred circle of 4/5 of the size), so that
// no mask of a launcher cuts it. Runs on the build machine. Exit status 0, 1 when the file
// cannot be written, 2 on a bad call.
#include "app/icon.h"
#include "platform/headless/headless.h"
#include "tools/command_line.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const TCommandLine line = {"orbivane-icongen", "[--maskable] SIZE FILE.png (SIZE from 1 to 1024)"};
  bool maskable = false;
  const char* args[2] = {};
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--maskable") == 0) maskable = true;
    else if (IsOption(argv[i])) RejectArgument(line, std::string("unknown option '") + argv[i] + "'");
    else if (positional < 2) args[positional++] = argv[i];
    else RejectArgument(line, std::string("unexpected argument '") + argv[i] + "'");
  }
  if (positional < 2) RejectArgument(line, positional ? "no FILE" : "no SIZE and FILE");
  long size = 0;
  if (!ParseWholeNumber(args[0], 1, 1024, size))
    RejectArgument(line, std::string("SIZE '") + args[0] + "' is not a whole number from 1 to 1024");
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
  if (!WriteImage({pixels.data(), n, n}, args[1], error)) {
    std::fprintf(stderr, "orbivane-icongen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
