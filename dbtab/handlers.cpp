// Binds the window event handlers that this subsystem owns.
#include "dbtab/handlers.h"

#include "base/core.h"
#include "dbtab/dbmode.h"
#include "dbtab/maintenance.h"
#include "dbtab/mergetab.h"

namespace hm {

void WireDbTabHandlers(App& app) {
    (void)app;
    WireDatabaseModeHandlers(app);
    WireDatabaseTabHandlers(app);
    WireMergeHandlers(app);
}

} // namespace hm
