// Binds the window event handlers that this subsystem owns.
#include "app/core.h"
#include "app/wiring.h"
#include "store/dbmode.h"
#include "store/maintenance.h"
#include "store/merge.h"

namespace hm {

void WireStoreHandlers(App& app) {
    (void)app;
    WireDatabaseModeHandlers(app);
    WireDatabaseTabHandlers(app);
    WireMergeHandlers(app);
}

} // namespace hm
