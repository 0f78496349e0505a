// The program: TForm1 in a native Windows window, with the icon of its resources.
#include <clocale>

#include "app/form1.h"
#include "platform/win32/resource_ids.h"
#include "platform/win32/win32_window.h"

int main() {
  std::setlocale(LC_NUMERIC, "");  // the read-outs take the decimal separator of the user's settings
  return RunWin32Application<TForm1>(ORBIVANE_ICON_RESOURCE);
}
