// A database held under its write lock, and the replacement of its content through the engine.
#include "store/heldfile.h"

#include <sqlite3.h>

#include "base/dbwait.h"

namespace hm {

HeldDatabase::HeldDatabase(const std::string& path) : db_(path) {
    db_.Exec("BEGIN IMMEDIATE");
    db_.Exec("PRAGMA main.locking_mode=EXCLUSIVE");
    db_.Exec("COMMIT");   // the transaction ends, its lock stays until the connection closes
}

void HeldDatabase::ReplaceContentWith(const std::string& from) {
    Db source(from);
    sqlite3_backup* backup = sqlite3_backup_init(db_.handle(), "main", source.handle(), "main");
    if (!backup) throw db_.LastError();
    const int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);   // rolls the transaction back unless every page was written
    DatabaseWaitEnded(db_.handle());
    if (rc != SQLITE_DONE) throw db_.LastError();
}

} // namespace hm
