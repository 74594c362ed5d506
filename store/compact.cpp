// "Compact & Repair": the engine's compaction of a database file and the whole-file replacement of the original.
#include "store/compact.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/console.h"
#include "base/core.h"
#include "store/schema.h"

namespace hm {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCompactFile = "mkr.tmp";   // the compacted copy, in the folder temp

void RemoveIfPresent(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// Writes a file's data through to the disk, so that a rename after it never exposes an empty file. Returns 0 or
// the system's error code.
int SyncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// The engine's compaction of source into target, written in the file format of the profile's provider, and the
// integrity check of the copy. Throws DbError; source is only read.
void CompactInto(App& app, const std::string& source, const std::string& target) {
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    {
        Db db(source);
        Stmt vacuum = db.Prepare("VACUUM INTO ?1");
        // A file path goes to the engine as the bytes the file system uses, as Db::Open passes it.
        if (sqlite3_bind_text(vacuum.handle(), 1, target.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK)
            throw db.LastError();
        vacuum.Run();
    }
    Db copy(target);
    const std::string provider = app.JetProvider.empty() ? JetProviderFor(app.JetVersion) : app.JetProvider;
    copy.Exec("PRAGMA user_version = " + std::to_string(EngineTypeOf(provider)));
    Stmt check = copy.Prepare("PRAGMA integrity_check");
    const std::string verdict = check.Step() ? check.Text(0) : std::string();
    if (verdict != "ok") throw DbError("The compacted copy is damaged: " + verdict, SQLITE_CORRUPT);
}

// Puts a copy of from in the place of to: the copy is written beside to, synced and renamed over it, so to is
// always either the old file or the whole new one. Returns 0, or the system's error code.
int ReplaceWithCopy(const std::string& from, const std::string& to) {
    const std::string staging = to + ".compact.tmp";
    std::error_code ec;
    RemoveIfPresent(staging);
    CopyFileBytes(from, staging, true, ec);
    if (!ec) {
        std::error_code keep;
        const fs::perms perms = fs::status(to, keep).permissions();
        if (!keep && perms != fs::perms::unknown) fs::permissions(staging, perms, keep);
        if (const int error = SyncFile(staging); error != 0) ec = std::error_code(error, std::generic_category());
    }
    if (!ec) fs::rename(staging, to, ec);
    if (!ec) return 0;
    RemoveIfPresent(staging);
    return ec.value() != 0 ? ec.value() : -1;
}

} // namespace

OpResult CompactDatabase(App& app, const std::string& path) {
    WriteConsole(app, "Repairing/Compacting database " + path);
    const std::string work = app.Folder("temp") + "/" + kCompactFile;
    RemoveIfPresent(work);   // a copy left over by an earlier run whose copy back failed

    ErrorStatus compaction;
    compaction.Run([&] { CompactInto(app, path, work); });
    if (compaction.Failed()) {
        WriteConsole(app, "Repairing/Compacting database : FAILED");
        // A wait for another program's lock that the admin stopped has said so: no box about it.
        if (compaction.Number() == kWaitStoppedNumber) return {.ok = false, .notice = {}};
        return {.ok = false,
                .notice = {"Error repairing database " + path + "\r\n" + std::to_string(compaction.Number()) +
                               "\r\n" + compaction.Description(),
                           kProgramTitle}};
    }
    WriteConsole(app, "Repairing/Compacting database : OK");
    WriteConsole(app, "Copying database back");
    if (const int code = ReplaceWithCopy(work, path); code != 0) {
        WriteConsole(app, "Copying database back : FAILED");
        return {.ok = false,
                .notice = {"Error copying  " + work + "to\r\n" + path + std::to_string(code), kProgramTitle}};
    }
    WriteConsole(app, "Copying database back : OK");
    WriteConsole(app, "Cleaning up");
    RemoveIfPresent(work);
    WriteConsole(app, "Cleaning up : OK");
    return {};
}

} // namespace hm
