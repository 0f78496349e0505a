#include "platform/headless/png_file.h"

// The library's one implementation in the program. It writes through our callback, not
// with its own fopen (which differs between the C runtimes); its header is on a system
// include path, so its code is kept out of our warnings.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace {

struct TSink {
  std::FILE* File;
  bool Ok;
};

void WriteTo(void* context, void* data, int size) {
  auto* sink = static_cast<TSink*>(context);
  if (sink->Ok && size > 0)
    sink->Ok =
        std::fwrite(data, 1, static_cast<std::size_t>(size), sink->File) == static_cast<std::size_t>(size);
}

}  // namespace

bool WritePngFile(std::FILE* f, int width, int height, const unsigned char* rgb) {
  if (width <= 0 || height <= 0) return false;
  TSink sink{f, true};
  return stbi_write_png_to_func(WriteTo, &sink, width, height, 3, rgb, 3 * width) != 0 && sink.Ok;
}
