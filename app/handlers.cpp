// Binds the window event handlers that this subsystem owns.
#include "app/compile.h"
#include "app/publish.h"
#include "base/core.h"
#include "base/dbwait.h"
#include "app/startup.h"
#include "app/wiring.h"
#include "dbtab/handlers.h"
#include "remote/handlers.h"
#include "settings/handlers.h"
#include "style/handlers.h"
#include "settings/profilesmenu.h"

namespace hm {

void WireAppHandlers(App& app) {
    WireStartupHandlers(app);   // File > Exit, the splash window, the scheduler timer
    WireCompileHandlers(app);   // Compile and Re-run
    MainForm& f = app.frmMain;
    // The folder lists never show the publishing's own staging folders.
    f.lbOutToLocalDir.hiddenPrefix = kStagingPrefix;
    f.lbLocalLogFileDir.hiddenPrefix = kStagingPrefix;
    f.save.Click = [&app] { save_Click(app); };
    f.saveas.Click = [&app] { saveas_Click(app); };
    f.StopWaiting.Click = [&app] { GiveUpDatabaseWait(app); };   // beside the progress bar while a wait is shown
    // The profile items are bound as RefreshProfilesMenu creates them.
}

void WireHandlers(App& app) {
    WireAppHandlers(app);
    WireDbTabHandlers(app);
    WireSettingsHandlers(app);
    WireRemoteHandlers(app);
    WireStyleHandlers(app);
}

} // namespace hm
