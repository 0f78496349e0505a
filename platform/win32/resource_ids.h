// The ids of the resources that packaging/windows/orbivane.rc.in compiles into the Windows
// programs, shared by the resource script (windres' preprocessor) and the code. Macros
// only, since the resource compiler reads this file too.
#pragma once

#define ORBIVANE_ICON_RESOURCE 1  // the icon group: 16, 24, 32, 48, 64 and 256 px
