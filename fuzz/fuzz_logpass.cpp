// A whole parsing pass over a log of any bytes: both layouts into a statistics database, rolled back after each
// input.
//
// The round splitter alone never reaches the list files and the database; this target does. Each input is read
// twice with both layouts, so the second reading meets the list files and the columns the first one wrote. After
// it the list files must load again and the database must pass its integrity check: a name from a log that broke
// a list file or a column would stop every later Compile.
#include <string>

#include "base/configlists.h"
#include "base/core.h"
#include "fuzz/fuzz_support.h"
#include "logparse/rounds.h"
#include "logparse/runcalc.h"
#include "store/columns.h"
#include "store/create.h"
#include "store/db.h"

namespace {

using namespace hm;

struct PassHome {
    App& app;
    Db db;
    fuzz::MemFile log;
    explicit PassHome(App& a) : app(a) {
        HM_FUZZ_CHECK(fuzz::WriteDefaultListFiles(app), "default list files");
        LoadConfigs(app);
        const std::string path = app.Folder("database") + "/fuzz.mdb";
        const CreateResult made = CreateStatsDatabase(app, path, false, [](const std::string&) { return true; });
        HM_FUZZ_CHECK(made.ok, "the database could not be created");
        db.Open(path);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PassHome home(*fuzz::Home());
    App& app = home.app;
    fuzz::ForgetLogs(app);
    HM_FUZZ_CHECK(fuzz::WriteDefaultListFiles(app), "default list files");
    home.log.Write({fuzz::AsText(data, size)});
    RoundArray rounds;
    const long count = SplitLogIntoRounds(app, home.log.path(), rounds);
    {
        Transaction unit(home.db);
        for (int reading = 0; reading < 2; ++reading)
            for (LineLayout layout : kPassLayouts) (void)RunCalc(app, layout, home.db, rounds, count);
        unit.Rollback();
    }
    LoadConfigs(app);   // the list files the passes rewrote load again
    Stmt check = home.db.Prepare("PRAGMA integrity_check");
    HM_FUZZ_CHECK(check.Step() && check.Text(0) == "ok", "database integrity");
    return 0;
}
