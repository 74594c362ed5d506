// Binds the settings controls of the main window to their handlers.
#pragma once

namespace hm {
struct App;
void WireSettingsHandlers(App& app);
} // namespace hm
