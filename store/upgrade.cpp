// Format check and upgrades of older statistics databases.
#include "store/upgrade.h"

#include <sqlite3.h>

#include "base/console.h"
#include "base/core.h"
#include "base/dbwait.h"
#include "store/changestamp.h"
#include "store/countedlogs.h"
#include "store/db.h"
#include "store/schema.h"

namespace hm {

namespace {

// Reads nothing but fails when the table cannot be read.
void ProbeTable(Db& db, const std::string& table) { db.Prepare("SELECT * FROM " + QuoteIdent(table) + " LIMIT 0").Run(); }

// The conversion of the file at path, as one unit of work: on any error nothing of it stays.
void ConvertFile(App& app, const std::string& path, int busyMs = Db::kWaitOfScope) {
    const ColumnNames& c = app.Crypt;
    SetBarMax(app, 3);
    Db db(path, Db::OpenMode::Existing, busyMs);
    Transaction tx(db);
    // Another program sharing the database may have converted it since the check looked: this unit waited for
    // that program's, and goes on with the converted database.
    if (db.HasTable("MapPlayed")) {
        Zero_Bar(app);
        return;
    }

    TableDef mapPlayed{"MapPlayed",
                       {{c.CryptPlayerId, adInteger}, {c.CryptAttacker, adVarWChar, 90}},
                       {{"attacker", c.CryptAttacker}}};
    IncBar(app);
    {
        Stmt maps = db.Prepare("SELECT " + QuoteIdent(c.CryptMap) + " FROM tbmap ORDER BY rowid");
        while (maps.Step()) {
            const std::string map = maps.Text(0);
            mapPlayed.columns.push_back({KillColumn(map), adInteger});
            mapPlayed.columns.push_back({DeathColumn(map), adInteger});
        }
    }
    db.Exec(CreateTableSql(mapPlayed));   // every column with the default of its type
    for (auto& sql : CreateIndexSql(mapPlayed)) db.Exec(sql);
    IncBar(app);
    IncBar(app);

    std::string names, params;
    for (size_t i = 0; i < mapPlayed.columns.size(); ++i) {
        names += (i ? ", " : "") + QuoteIdent(mapPlayed.columns[i].name);
        params += (i ? ", ?" : "?") + std::to_string(i + 1);
    }
    WriteConsole(app, "Copying map data");
    SetBarMax(app, static_cast<long>(db.RowCount("tbJeu")));
    {
        // A map of tbmap without its columns in tbJeu fails here.
        Stmt read = db.Prepare("SELECT " + names + " FROM tbJeu ORDER BY rowid");
        Stmt write = db.Prepare("INSERT INTO MapPlayed (" + names + ") VALUES (" + params + ")");
        const int n = static_cast<int>(mapPlayed.columns.size());
        while (read.Step()) {
            write.Reset();
            for (int i = 0; i < n; ++i) write.BindValue(i + 1, read, i);
            write.Run();
            IncBar(app);
        }
    }
    WriteConsole(app, "Copying map data : OK");
    WriteConsole(app, "Dropping old map data");

    SetBarMax(app, static_cast<long>(mapPlayed.columns.size()));
    for (auto& col : mapPlayed.columns) {
        if (!IEquals(col.name, c.CryptAttacker) && !IEquals(col.name, c.CryptPlayerId))
            db.Exec("ALTER TABLE tbJeu DROP COLUMN " + QuoteIdent(col.name));
        IncBar(app);
    }
    tx.Commit();
    WriteConsole(app, "Dropping old map data : OK");
    db.Close();
    Zero_Bar(app);
}

} // namespace

void AddLaterTables(Db& db) {
    EnsureCountedLogsTable(db);
    EnsureChangeStamp(db);
}

int NameLenFromSize(long long definedSize) {
    return definedSize >= 10 && definedSize <= 90 ? static_cast<int>(definedSize) : 90;
}

namespace {

// Whether a database error says that the file could not be had (another connection's lock, no right to open or
// write it, a read that failed), rather than anything about its content.
bool Unavailable(const DbError& e) {
    switch (e.Number() & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_NOMEM:
        return true;
    default:
        return false;
    }
}

// Whether the table can be read; an error that says the file could not be had (Unavailable) is thrown, so that a
// database another program holds locked is waited for rather than taken for one without the table.
bool TableReadable(Db& db, const std::string& table) {
    try {
        ProbeTable(db, table);
        return true;
    } catch (const DbError& e) {
        if (Unavailable(e)) throw;
        return false;
    }
}

// One format check, each connection waiting up to busyMs for another's lock. An error that says the file could
// not be had is thrown (the file is then as it was); one about its content makes the result Unfit.
DatabaseFormat TryFormatCheck(App& app, const std::string& path, int busyMs) {
    app.MaxNameLen = 90;
    bool hasMapPlayed = true;
    try {
        Db db(path, Db::OpenMode::Existing, busyMs);   // an existing file only: a missing one is never created
        ProbeTable(db, "WeaponUsed");
        if (auto attacker = db.Column("WeaponUsed", app.Crypt.CryptAttacker))
            app.MaxNameLen = NameLenFromSize(attacker->definedSize);
        hasMapPlayed = TableReadable(db, "MapPlayed");
    } catch (const DbError& e) {
        if (Unavailable(e)) throw;
        return DatabaseFormat::Unfit;
    }
    if (!hasMapPlayed) {
        WriteConsole(app, "Converting old database");
        try {
            ConvertFile(app, path, busyMs);
            WriteConsole(app, "Converting old database : OK");
        } catch (const DbError& e) {
            // The file is as it was; the caller tells the user to use the temporary database.
            WriteConsole(app, "Converting old database : FAILED");
            AppendWarning(app, "Converting old database : FAILED " + e.Description());
            if (IsLockError(e)) throw;
            return DatabaseFormat::Unfit;
        }
    }
    try {
        Db db(path, Db::OpenMode::Existing, busyMs);
        AddLaterTables(db);
    } catch (const DbError& e) {
        AppendWarning(app, "Adding CountedLogs and ChangeStamp : FAILED " + e.Description());
        if (Unavailable(e)) throw;
        return DatabaseFormat::Unfit;
    }
    return DatabaseFormat::Ok;
}

} // namespace

bool CheckDatabaseFormat(App& app, const std::string& path) {
    DatabaseFormat format = DatabaseFormat::Unfit;
    try {
        format = TryFormatCheck(app, path, Db::kWaitOfScope);
    } catch (const DbError& e) {
        Zero_Bar(app);
        if (IsWaitStopped(e)) throw;   // the admin stopped the wait: the work ends, it is no database of the past
        format = DatabaseFormat::Unfit;
    }
    Zero_Bar(app);
    return format == DatabaseFormat::Ok;
}

FormatCheck CheckSharedDatabaseFormat(App& app, const std::string& path, int waitSeconds) {
    FormatCheck r;
    // Each wait longer than a moment says so on the console as it begins, and can be stopped in the window.
    DatabaseWaitScope waits(app, "the format check");
    try {
        r.format = TryFormatCheck(app, path, waitSeconds * 1000);
    } catch (const DbError& e) {
        r.format = DatabaseFormat::Unavailable;
        r.why = IsWaitStopped(e) ? std::string("the wait for it was stopped")
                : IsLockError(e) ? "another program still holds it locked after " + std::to_string(waitSeconds) +
                                       " s (" + e.Description() + ")"
                                 : "it cannot be opened or written : " + e.Description();
    }
    Zero_Bar(app);
    return r;
}

void ConvertMapPlayed(App& app) { ConvertFile(app, app.frmMain.Datapath.text); }

bool AddTbJeuField(App& app, const std::string& path, const std::string& column) {
    Db db;
    try {
        db.Open(path);
        ProbeTable(db, "tbJeu");
        if (db.HasColumn("tbJeu", column)) return true;
    } catch (const DbError&) {
        return false;
    }
    WriteConsole(app, "Adding " + column + " to tbJeu");
    ErrorStatus status;
    // Existing rows read the default 0 in the new column.
    status.Run([&] { db.Exec("ALTER TABLE tbJeu ADD COLUMN " + QuoteIdent(column) + " INTEGER DEFAULT 0"); });
    db.Close();
    if (status.Failed()) {
        WriteConsole(app, "Adding " + column + " to tbJeu : FAILED");
        return false;
    }
    WriteConsole(app, "Adding " + column + " to tbJeu : OK");
    return true;
}

} // namespace hm
