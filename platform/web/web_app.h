// The page's application object: main() hands it the form's factory and the program's
// hooks, and the page's script then starts the window and feeds it events through the
// functions that web_exports.cpp exports. Includes platform core and web_window.h only.
#pragma once

#include "platform/core/form.h"
#include "platform/web/web_window.h"

// Keeps the factory and the hooks for the page's start; returns at once (the program lives
// on between the page's events).
void RunWebApplication(TFormFactory createForm, const TWebHooks& hooks);

template <class TMainForm>
void RunWebApplication(const TWebHooks& hooks) {
  RunWebApplication(CreateMainForm<TMainForm>, hooks);
}
