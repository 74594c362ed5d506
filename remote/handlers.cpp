// Binds the window event handlers that this subsystem owns.
#include "remote/handlers.h"

#include "base/core.h"

namespace hm {

void WireRemoteHandlers(App& app) {
    (void)app;
}

} // namespace hm
