// The real window on SDL2 systems. Placeholder until the backend lands.
#pragma once
template <class TMainForm>
int RunSdlApplication() { return 1; }
