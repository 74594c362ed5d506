// Creation of a new statistics database with its question and its failure message.
#include "dbtab/createdb.h"

#include "base/console.h"
#include "base/core.h"
#include "store/create.h"

namespace hm {

bool CreateDatabase(App& app, const std::string& path, bool deleteTemp) {
    const CreateResult r = CreateStatsDatabase(app, path, deleteTemp, [&app](const std::string&) {
        // Overwriting loses every player of the database there: No is the button that Enter presses.
        return ShowMessage(app, "Database already exists, overwrite it ?", vbYesNo | vbDefaultButton2, kProgramTitle) ==
               vbYes;
    });
    if (r.ok) {
        if (r.kept) WriteConsole(app, "Database " + path + " kept, nothing created");
        return true;
    }
    ShowNotice(app, r.failure);
    // The program ends: nothing of the caller runs on, and the shut-down (which saves the profile) does not run.
    app.ExitStatus = app.ExitStatus != 0 ? app.ExitStatus : 1;
    app.ExitRequested = true;
    app.host.Quit(app.ExitStatus);
    return false;
}

} // namespace hm
