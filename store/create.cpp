// Creation of a new statistics database.
#include "store/create.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/console.h"
#include "base/core.h"
#include "store/db.h"
#include "store/heldfile.h"
#include "store/itemcolumns.h"
#include "store/schema.h"
#include "store/upgrade.h"

namespace hm {

namespace {

namespace fs = std::filesystem;


// The stage at which each table is built (its columns, indexes and appending), as the failure report counts.
int TableStage(const std::string& table) {
    static const std::pair<const char*, int> stages[] = {
        {"ServerInfo", 6}, {"tbmap", 8},      {"tbobjectives", 10}, {"tbWeapon", 13},
        {"tbLocation", 15}, {"tbattacker", 16}, {"tbtype", 16},     {"tbJeu", 19},
        {"WeaponUsed", 19}, {"MapPlayed", 22}, {"AllKills", 21},    {"GameAction", 24}};
    for (auto& [name, stage] : stages)
        if (table == name) return stage;
    return 24;
}

void DeleteFileOrThrow(const std::string& path) {
    std::error_code ec;
    if (!fs::remove(path, ec) || ec)
        throw DbError("Unable to delete '" + path + "'" + (ec ? ": " + ec.message() : std::string()), ec.value());
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

// Whether the file holds a database of the engine (or nothing yet), which another program may have open.
bool HoldsDatabase(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    char header[16] = {};
    in.read(header, sizeof header);
    return in.gcount() == 0 || (in.gcount() == sizeof header && std::memcmp(header, "SQLite format 3", 16) == 0);
}

// The twelve tables with their defaults and indexes, in one unit of work.
void BuildTables(App& app, Db& db, int& stage) {
    Transaction tx(db);
    for (const TableDef& t : SchemaTables(app.Crypt)) {
        stage = TableStage(t.name);
        db.Exec(CreateTableSql(t));
        for (auto& sql : CreateIndexSql(t)) db.Exec(sql);
    }
    tx.Commit();
}

CreateResult Failure(App& app, const std::string& description, int number, int stage, int tableCount) {
    WriteConsole(app, "Err.Description = " + description);
    WriteConsole(app, "Err.Number = " + std::to_string(number));
    WriteConsole(app, "Stage = " + std::to_string(stage) + " " + std::to_string(tableCount));
    CreateResult r;
    r.ok = false;
    r.failure = {"Error creating a database\r\nErr.Description - " + description + "\r\nErr.Number - " +
                     std::to_string(number) + "\r\nStage - " + std::to_string(stage),
                 kProgramTitle};
    return r;
}

// The new database built beside one it replaces, in the folder temp.
constexpr const char* kBuildingFile = "created.tmp";

// The page size of the job's temporary database.
constexpr int kScratchPageSize = 16384;

} // namespace

CreateResult CreateStatsDatabase(App& app, const std::string& path, bool deleteTemp,
                                 const OverwriteQuestion& overwrite) {
    int stage = 0;
    int tableCount = 0;
    try {
        const std::string tempDb = app.Folder("database") + "/temp.mdb";
        if (deleteTemp && FileExists(tempDb)) DeleteFileOrThrow(tempDb);

        stage = 1;
        // Where the new database is built: in its place, or, over a database that another program may hold open,
        // beside it in temp, its content then written into the old file under its write lock.
        std::string building = path;
        if (FileExists(path)) {
            const bool permanent = app.frmMain.optUsePermDb.value;
            if (!overwrite(path) && permanent) return {.ok = true, .kept = true, .failure = {}};
            if (HoldsDatabase(path)) {
                building = app.Folder("temp") + "/" + kBuildingFile;
                fs::create_directories(app.Folder("temp"));
                if (FileExists(building)) DeleteFileOrThrow(building);
            } else {
                DeleteFileOrThrow(path);
                WriteConsole(app, "Database cleared");
            }
        }

        stage = 2;
        // The job's temporary database is made anew by every job and removed after it: its writes need not wait
        // for the disk. A database made to be kept keeps every sync.
        const bool scratch = deleteTemp && path == tempDb;
        Db db(building, Db::OpenMode::Create);
        if (scratch) {
            db.SkipSyncs();
            // Larger pages, before the first table: fewer pages to read and write for the same rows (the kill
            // journal of a 50 MB log went in 18% faster with 16 KB pages than with 4 KB; without it, the same).
            db.Exec("PRAGMA page_size = " + std::to_string(kScratchPageSize));
        }
        // The engine type of the provider text tells the two file formats apart.
        const std::string provider = app.JetProvider.empty() ? JetProviderFor(app.JetVersion) : app.JetProvider;
        db.Exec("PRAGMA user_version = " + std::to_string(EngineTypeOf(provider)));

        stage = 3;
        BuildTables(app, db, stage);

        stage = 25;
        db.Close();
        db.Open(building);
        stage = 27;
        // Every default is part of its table's definition; the catalog lists the user tables and the engine's own.
        tableCount = static_cast<int>(db.QueryInt("SELECT COUNT(*) FROM sqlite_schema WHERE type='table'"));
        // Everything the format check adds, before any other program can see the file: a job of another program
        // folder already counting into the database it replaces goes on with this one.
        AddLaterTables(db);

        stage = 28;
        db.Close();
        if (building != path) {
            try {
                HeldDatabase(path).ReplaceContentWith(building);
            } catch (const DbError& e) {
                if (!IsWaitStopped(e)) throw;
                DeleteFileOrThrow(building);   // the wait's line has said it: the old database stays
                return {.ok = true, .kept = true, .failure = {}};
            }
            DeleteFileOrThrow(building);
            WriteConsole(app, "Database cleared");
        }
        app.frmMain.Datapath.setText(path);
        WriteConsole(app, "Database " + path + " created");
        app.frmMain.lbDatabaseList.refresh();

        stage = 29;
        Db current(app.frmMain.Datapath.text);
        if (scratch) current.SkipSyncs();
        stage = 31;
        UpdateDatabaseFields(app, current);
        stage = 32;
        current.Close();
        return {};
    } catch (const DbError& e) {
        return Failure(app, e.Description(), e.Number(), stage, tableCount);
    } catch (const std::exception& e) {
        return Failure(app, e.what(), -1, stage, tableCount);
    }
}

} // namespace hm
