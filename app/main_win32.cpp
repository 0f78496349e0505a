// The program: TForm1 in a native Windows window.
#include <clocale>
#include <cstdint>

#include "app/form1.h"
#include "app/icon.h"
#include "platform/win32/win32_window.h"

int main() {
  std::setlocale(LC_NUMERIC, "");  // the read-outs take the decimal separator of the user's settings
  static std::uint32_t icon[WindowIconSize * WindowIconSize];
  DrawOrbivaneIcon(icon, WindowIconSize);
  return RunWin32Application<TForm1>({icon, WindowIconSize, WindowIconSize});
}
