// The program: TForm1 in a real SDL2 window.
#include "app/form1.h"
#include "platform/sdl2/sdl_window.h"

#include <clocale>

int main() {
  std::setlocale(LC_ALL, "");
  return RunSdlApplication<TForm1>();
}
