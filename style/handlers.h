// Binds the style window's controls to their handlers.
#pragma once

namespace hm {
struct App;
void WireStyleHandlers(App& app);
} // namespace hm
