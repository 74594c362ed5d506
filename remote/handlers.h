// Binds the remote-transfer and game-server controls to their handlers.
#pragma once

namespace hm {
struct App;
void WireRemoteHandlers(App& app);
} // namespace hm
