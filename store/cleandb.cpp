// "Clean db": removes every player whose kill count is below a threshold.
#include "store/cleandb.h"

#include "base/console.h"
#include "base/core.h"
#include "store/dropfields.h"

namespace hm {

long long CountPlayersUnder(App& app, Db& db, long long threshold) {
    Stmt count = db.Prepare("SELECT COUNT(*) FROM tbJeu WHERE " + QuoteIdent(app.Crypt.CryptKill) + " < ?1");
    count.Bind(1, threshold);
    return count.Step() ? count.Int(0) : 0;
}

std::optional<long long> ReadKillThreshold(const std::string& text) {
    long long threshold = 0;
    if (!ParseWholeNumber(text, threshold, false)) return std::nullopt;
    return threshold;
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

OpResult CleanDatabase(App& app, const std::string& path, long long threshold) {
    WriteConsole(app, "Cleaning players");
    Db db(path);
    if (!db.HasTable("MapPlayed"))
        return {.ok = false, .notice = {"This seems to be an old format database please convert first", ""}};
    {
        // The players counted are those deleted: another program folder on the database may add to them until
        // this unit of work holds the write lock.
        Transaction tx(db);
        const long long found = CountPlayersUnder(app, db, threshold);
        SetBarMax(app, static_cast<long>(found));
        WriteConsole(app, "Found " + std::to_string(found) + " to process");
        DeletePlayersUnder(app, db, threshold);
        tx.Commit();
    }
    DropUnusedFields(app, db);
    db.Close();
    WriteConsole(app, "Cleaning players : OK");
    Zero_Bar(app);
    return {};
}

} // namespace hm
