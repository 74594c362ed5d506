// Binds the window event handlers that this subsystem owns.
#include "remote/handlers.h"

#include "base/core.h"
#include "remote/servercommands.h"

namespace hm {

void WireRemoteHandlers(App& app) {
    MainForm& f = app.frmMain;
    f.SendRconCommand.Click = [&app] { SendRconCommand_Click(app); };
    f.CheckServerStatus.Click = [&app] { CheckServerStatus_Click(app); };
}

} // namespace hm
