// Binds the database tab's controls to their handlers.
#pragma once

namespace hm {
struct App;
void WireDbTabHandlers(App& app);
} // namespace hm
