// Binds the window event handlers that this subsystem owns.
#include "app/core.h"
#include "app/wiring.h"

namespace hm {

void WireAppHandlers(App& app) {
    (void)app;
}

} // namespace hm
