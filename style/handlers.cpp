// Binds the window event handlers that this subsystem owns.
#include "style/handlers.h"

#include "base/core.h"

namespace hm {

void WireStyleHandlers(App& app) {
    (void)app;
}

} // namespace hm
