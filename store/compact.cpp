// "Compact & Repair": the engine's compaction of a database under its write lock, and the copy back into its file.
#include "store/compact.h"

#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "base/console.h"
#include "base/core.h"
#include "base/offthread.h"
#include "store/changestamp.h"
#include "store/heldfile.h"
#include "store/schema.h"

namespace hm {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCompactFile = "mkr.tmp";   // the compacted copy, in the folder temp

// The compacted copy and the journal the engine may leave beside it, removed beside the window's thread (the removal
// of a large file takes as long as its size).
void RemoveCompactedCopy(App& app, const std::string& path) {
    RunOffWindowThread(app.host, [&path] {
        for (const std::string& file : {path, path + "-journal"}) {
            std::error_code ec;
            fs::remove(file, ec);
        }
    });
}

// Writes the compacted copy back into the held database, and lets the database go, also after a failure: the
// connection's close removes the engine's journal, which is as large as the copy.
void CopyBackAndLetGo(std::optional<HeldDatabase>& held, const std::string& work) {
    struct LetGo {
        std::optional<HeldDatabase>& held;
        ~LetGo() { held.reset(); }
    } letGo{held};
    held->ReplaceContentWith(work);
}

// The engine's compaction of the held database into target, written in the file format of engineType, and the
// integrity check of the copy. Throws DbError; the database is only read.
void CompactInto(Db& held, const std::string& target, int engineType) {
    {
        Stmt vacuum = held.Prepare("VACUUM INTO ?1");
        // A file path goes to the engine as the bytes the file system uses, as Db::Open passes it.
        if (sqlite3_bind_text(vacuum.handle(), 1, target.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK)
            throw held.LastError();
        vacuum.Run();
    }
    Db copy(target);
    copy.Exec("PRAGMA user_version = " + std::to_string(engineType));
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
    RemoveCompactedCopy(app, work);   // a copy left over by an earlier run whose copy back failed
    const std::string provider = app.JetProvider.empty() ? JetProviderFor(app.JetVersion) : app.JetProvider;
    const int engineType = EngineTypeOf(provider);

    // From the snapshot until the copy is back in the file. The lock is had (or waited for) on the window's thread;
    // the engine's long calls then run beside it, holding the lock, so that they wait for nothing.
    std::optional<HeldDatabase> held;
    ErrorStatus compaction;
    compaction.Run([&] {
        held.emplace(path);
        std::error_code ec;
        fs::create_directories(fs::path(work).parent_path(), ec);
        RunOffWindowThread(app.host, [&] { CompactInto(held->db(), work, engineType); });
    });
    if (compaction.Failed()) {
        held.reset();
        RemoveCompactedCopy(app, work);   // nothing of a failed compaction stays in temp (a full disk gets room back)
        WriteConsole(app, "Repairing/Compacting database : FAILED");
        return Failure(compaction, "Error repairing database " + path + "\r\n" + std::to_string(compaction.Number()) +
                                       "\r\n" + compaction.Description());
    }
    WriteConsole(app, "Repairing/Compacting database : OK");
    WriteConsole(app, "Copying database back");
    ErrorStatus copy;
    copy.Run([&] { RunOffWindowThread(app.host, [&] { CopyBackAndLetGo(held, work); }); });
    held.reset();   // the lock goes (already gone once the copy back ran)
    if (copy.Failed()) {
        // The copy back is rolled back by the engine's journal, so the database is whole as it was: the compacted
        // copy serves nothing any more, and on a full disk it would keep the room the disk lacks.
        RemoveCompactedCopy(app, work);
        WriteConsole(app, "Copying database back : FAILED");
        return Failure(copy, "Error copying  " + work + "to\r\n" + path + std::to_string(copy.Number()));
    }
    WriteConsole(app, "Copying database back : OK");
    WriteConsole(app, "Cleaning up");
    RemoveCompactedCopy(app, work);
    WriteConsole(app, "Cleaning up : OK");
    return {};
}

} // namespace hm
