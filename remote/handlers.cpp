// Binds the window event handlers that this subsystem owns.
#include "remote/handlers.h"

#include "base/core.h"
#include "remote/ftpbrowse.h"
#include "remote/servercommands.h"

namespace hm {

// Assigns the Click handler of seven main-form controls, each a lambda that forwards to the
// function of the same name. Each lambda holds a reference to app, so app must outlive those
// controls.
void WireRemoteHandlers(App& app) {
    MainForm& f = app.frmMain;
    f.SendRconCommand.Click = [&app] { SendRconCommand_Click(app); };
    f.CheckServerStatus.Click = [&app] { CheckServerStatus_Click(app); };
    f.Logconnect.Click = [&app] { Logconnect_Click(app); };
    f.Outconnect.Click = [&app] { Outconnect_Click(app); };
    f.LogDirList.Click = [&app] { LogDirList_Click(app); };
    f.OutDirList.Click = [&app] { OutDirList_Click(app); };
    f.LogFileList.Click = [&app] { LogFileList_Click(app); };
}

} // namespace hm
