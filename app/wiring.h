// Binds the windows' event handlers: each floor binds the handlers it owns; this calls them all.
#pragma once

namespace hm {
struct App;
// Binds every handler of the three windows of app. Called once for each App, after it is built.
void WireHandlers(App& app);
// The handlers of the program's top: Compile, Re-run, File > Exit, the splash window, the scheduler, the menus.
void WireAppHandlers(App& app);
} // namespace hm
