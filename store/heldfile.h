// A database file whose content is replaced while its write lock is held: the new content goes into the same file
// through the engine's own journal, never by a rename or a deletion under another program's connection.
#pragma once
#include <string>

#include "store/db.h"

namespace hm {

// A connection that holds the database's write lock from its opening to its end, also between its statements (the
// engine's exclusive locking mode): no other program commits meanwhile. The lock is waited for as every unit of
// work waits (base/dbwait.h), in the normal locking mode, so that while it waits this connection holds nothing that
// keeps the other program from committing. Throws DbError.
class HeldDatabase {
public:
    explicit HeldDatabase(const std::string& path);
    Db& db() { return db_; }

    // Writes the whole content of the database file `from` into this one, page by page through its journal in one
    // transaction: every other program's connection then reads the new content, and the file keeps its owner, group
    // and mode. A failure part way (a full disk) rolls it back, and the database stays as it was. Throws DbError.
    void ReplaceContentWith(const std::string& from);

private:
    Db db_;
};

} // namespace hm
