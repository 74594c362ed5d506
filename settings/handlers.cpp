// Binds the window event handlers that this subsystem owns.
#include "settings/handlers.h"

#include "base/core.h"
#include "settings/awardseditor.h"
#include "settings/logsource.h"
#include "settings/mainsettings.h"
#include "settings/namelists.h"
#include "settings/schedulerslots.h"

namespace hm {

// Each lambda captures app by reference, so app must outlive every control whose handler is bound
// here.
void WireSettingsHandlers(App& app) {
    MainForm& f = app.frmMain;
    f.AddBan.Click = [&app] { AddBan_Click(app); };
    f.DelBan.Click = [&app] { DelBan_Click(app); };
    f.AddFilter.Click = [&app] { AddFilter_Click(app); };
    f.delFilter.Click = [&app] { delFilter_Click(app); };
    // The other settings controls are bound by each settings file's own wiring function, which
    // takes the same App.
    WireMainSettingsHandlers(app);
    WireLogSourceHandlers(app);
    WireAwardsEditorHandlers(app);
    WireSchedulerSlotHandlers(app);
}

} // namespace hm
