// "Compact & Repair": the engine's compaction of a database under its write lock, and the copy back into its file.
#include "store/compact.h"

#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "base/console.h"
#include "base/core.h"
#include "store/changestamp.h"
#include "store/heldfile.h"
#include "store/schema.h"

namespace hm {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCompactFile = "mkr.tmp";   // the compacted copy, in the folder temp

void RemoveIfPresent(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// The engine's compaction of the held database into target, written in the file format of the profile's provider,
// and the integrity check of the copy. Throws DbError; the database is only read.
void CompactInto(App& app, Db& held, const std::string& target) {
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    {
        Stmt vacuum = held.Prepare("VACUUM INTO ?1");
        // A file path goes to the engine as the bytes the file system uses, as Db::Open passes it.
        if (sqlite3_bind_text(vacuum.handle(), 1, target.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK)
            throw held.LastError();
        vacuum.Run();
    }
    Db copy(target);
    const std::string provider = app.JetProvider.empty() ? JetProviderFor(app.JetVersion) : app.JetProvider;
    copy.Exec("PRAGMA user_version = " + std::to_string(EngineTypeOf(provider)));
    CarryStampIntoCopy(copy, FileChangeCounter(held));
    Stmt check = copy.Prepare("PRAGMA integrity_check");
    const std::string verdict = check.Step() ? check.Text(0) : std::string();
    if (verdict != "ok") throw DbError("The compacted copy is damaged: " + verdict, SQLITE_CORRUPT);
}

// The message of a failed step, unless it is a wait the admin stopped (the console has said it).
OpResult Failure(const ErrorStatus& status, const std::string& text) {
    if (status.Number() == kWaitStoppedNumber) return {.ok = false, .notice = {}};
    return {.ok = false, .notice = {text, kProgramTitle}};
}

} // namespace

OpResult CompactDatabase(App& app, const std::string& path) {
    WriteConsole(app, "Repairing/Compacting database " + path);
    const std::string work = app.Folder("temp") + "/" + kCompactFile;
    RemoveIfPresent(work);   // a copy left over by an earlier run whose copy back failed

    std::optional<HeldDatabase> held;   // from the snapshot until the copy is back in the file
    ErrorStatus compaction;
    compaction.Run([&] {
        held.emplace(path);
        CompactInto(app, held->db(), work);
    });
    if (compaction.Failed()) {
        held.reset();
        WriteConsole(app, "Repairing/Compacting database : FAILED");
        return Failure(compaction, "Error repairing database " + path + "\r\n" + std::to_string(compaction.Number()) +
                                       "\r\n" + compaction.Description());
    }
    WriteConsole(app, "Repairing/Compacting database : OK");
    WriteConsole(app, "Copying database back");
    ErrorStatus copy;
    copy.Run([&] { held->ReplaceContentWith(work); });
    held.reset();   // the lock goes
    if (copy.Failed()) {
        WriteConsole(app, "Copying database back : FAILED");
        return Failure(copy, "Error copying  " + work + "to\r\n" + path + std::to_string(copy.Number()));
    }
    WriteConsole(app, "Copying database back : OK");
    WriteConsole(app, "Cleaning up");
    RemoveIfPresent(work);
    WriteConsole(app, "Cleaning up : OK");
    return {};
}

} // namespace hm
