// The program: TForm1 in a real SDL2 window.
#include <clocale>
#include <cstdint>

#include "app/form1.h"
#include "app/icon.h"
#include "platform/sdl2/sdl_window.h"

int main() {
  // Only the decimal separator of the read-outs follows the user's settings. The window
  // system's texts stay in the C locale, so the caption is an ordinary STRING property
  // that every X client can read.
  std::setlocale(LC_NUMERIC, "");
  static std::uint32_t icon[WindowIconSize * WindowIconSize];
  DrawOrbivaneIcon(icon, WindowIconSize);
  return RunSdlApplication<TForm1>({icon, WindowIconSize, WindowIconSize});
}
