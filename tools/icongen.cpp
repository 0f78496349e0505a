// orbivane-icongen SIZE FILE: writes the program's icon drawn at SIZE x SIZE pixels as a
// PNG (or binary PPM) file, for the desktop's icon theme and the Windows icon resource.
// Runs on the build machine. Exit status 0, 1 when the file cannot be written, 2 on a bad call.
#include "app/icon.h"
#include "platform/headless/headless.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  char* end = nullptr;
  const long size = argc == 3 ? std::strtol(argv[1], &end, 10) : 0;
  if (argc != 3 || *end != '\0' || size < 1 || size > 1024) {
    std::fprintf(stderr, "usage: orbivane-icongen SIZE FILE.png (SIZE from 1 to 1024)\n");
    return 2;
  }
  const int n = static_cast<int>(size);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  DrawOrbivaneIcon(pixels.data(), n);
  std::string error;
  if (!WriteImage({pixels.data(), n, n}, argv[2], error)) {
    std::fprintf(stderr, "orbivane-icongen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
