// Binds the window event handlers that this subsystem owns.
#include "app/compile.h"
#include "app/core.h"
#include "app/startup.h"
#include "app/wiring.h"
#include "settings/profilesmenu.h"

namespace hm {

void WireAppHandlers(App& app) {
    WireStartupHandlers(app);   // File > Exit, the splash window, the scheduler timer
    WireCompileHandlers(app);   // Compile and Re-run
    MainForm& f = app.frmMain;
    f.save.Click = [&app] { save_Click(app); };
    f.saveas.Click = [&app] { saveas_Click(app); };
    // The profile items are bound as RefreshProfilesMenu creates them.
}

} // namespace hm
