#include "platform/web/web_scale.h"

#include "platform/sdl2/desktop_scale.h"

int PageScale(double devicePixelRatio, double viewportWidth, int clientWidth) {
  int k = WholeScale(devicePixelRatio);
  if (k > MaxPageScale) k = MaxPageScale;
  while (k > 1 && !(static_cast<double>(clientWidth) * k <= viewportWidth)) --k;  // a NaN width gives 1
  return k;
}
