// "Clean db": removes every player whose kill count is below the threshold typed into ClearKill.
#include "dbtab/cleandb.h"

#include <filesystem>
#include <system_error>

#include "base/console.h"
#include "base/core.h"
#include "store/db.h"
#include "dbtab/dbmode.h"
#include "store/dropfields.h"
#include "dbtab/maintenance.h"

namespace hm {

namespace {

namespace fs = std::filesystem;

// Marks the App while the clean runs, so that a click during its yields starts nothing; cleared whatever happens.
class CleaningMark {
public:
    explicit CleaningMark(App& app) : app_(app) { app_.CleaningDatabase = true; }
    ~CleaningMark() { app_.CleaningDatabase = false; }
    CleaningMark(const CleaningMark&) = delete;
    CleaningMark& operator=(const CleaningMark&) = delete;

private:
    App& app_;
};

long long CountPlayersUnder(App& app, Db& db, long long threshold) {
    Stmt count = db.Prepare("SELECT COUNT(*) FROM tbJeu WHERE " + QuoteIdent(app.Crypt.CryptKill) + " < ?1");
    count.Bind(1, threshold);
    return count.Step() ? count.Int(0) : 0;
}

void CleanDatabase(App& app) {
    MainForm& f = app.frmMain;
    const std::string path = f.Datapath.text;
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) {
        WriteConsole(app, "Blank datapath");
        lbDatabaseList_Click(app);
        return;
    }
    long long threshold = 0;
    if (!ReadKillThreshold(f.ClearKill.text, threshold)) {
        ShowMessage(app, "The number of kills must be a whole number: " + f.ClearKill.text, vbOKOnly, "");
        return;
    }

    CleaningMark mark(app);
    WriteConsole(app, "Cleaning players");
    Db db(path);
    if (!db.HasTable("MapPlayed")) {
        ShowMessage(app, "This seems to be an old format database please convert first", vbOKOnly, "");
        return;
    }
    const long long found = CountPlayersUnder(app, db, threshold);
    SetBarMax(app, static_cast<long>(found));
    WriteConsole(app, "Found " + std::to_string(found) + " to process");
    DeletePlayersUnder(app, db, threshold);
    DropUnusedFields(app, db);
    db.Close();
    WriteConsole(app, "Cleaning players : OK");
    Zero_Bar(app);
    lbDatabaseList_Click(app);
}

} // namespace

bool ReadKillThreshold(const std::string& text, long long& threshold) {
    return ParseWholeNumber(text, threshold, false);
}

long long DeletePlayersUnder(App& app, Db& db, long long threshold) {
    const ColumnNames& c = app.Crypt;
    const std::string under = QuoteIdent(c.CryptKill) + " < ?1";
    const std::string key = QuoteIdent(c.CryptAttacker);
    const std::string removedKeys = "(SELECT " + key + " FROM tbJeu WHERE " + under + ")";
    Transaction tx(db);
    // The player key rows and per-map rows first, while tbJeu still names the players that go.
    for (const char* table : {"tbattacker", "MapPlayed"})
        db.Prepare("DELETE FROM " + std::string(table) + " WHERE " + key + " IN " + removedKeys)
            .Bind(1, threshold)
            .Run();
    db.Prepare("DELETE FROM tbJeu WHERE " + under).Bind(1, threshold).Run();
    const long long removed = db.Changes();
    // WeaponUsed carries its own copy of the kill count (the cross-check keeps it equal to the player table's).
    db.Prepare("DELETE FROM WeaponUsed WHERE " + under).Bind(1, threshold).Run();
    tx.Commit();
    return removed;
}

void ClearDb_Click(App& app) {
    RunDatabaseTabAction(app, "Clean db", false, [&app] { CleanDatabase(app); });
}

} // namespace hm
