// The program: TForm1 in a native Windows window.
#include "app/form1.h"
#include "platform/win32/win32_window.h"

#include <clocale>
#include <cstdint>

int main() {
  std::setlocale(LC_ALL, "");  // the read-outs take the user's decimal separator
  static std::uint32_t icon[32 * 32];
  DrawOrbivaneIcon(icon);
  return RunWin32Application<TForm1>({icon, 32, 32});
}
