// The writes of this process's SQLite connections to the files under one path, handed to a function of the test.
#pragma once
#include <sqlite3.h>

#include <cstring>
#include <functional>
#include <string>

namespace hm::test {

// While it lives, every write to a file whose path begins with `prefix` (a database and its journal), opened by a
// connection of this process afterwards, goes to `write`, which answers for it: PassOn makes the write.
class WritesUnder {
public:
    using Write = std::function<int(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)>;
    WritesUnder(std::string prefix, Write write) {
        prefix_ = std::move(prefix);
        write_ = std::move(write);
        real_ = sqlite3_vfs_find(nullptr);
        shim_ = *real_;
        shim_.zName = "hm-writes-under";
        shim_.szOsFile = static_cast<int>(sizeof(Shim)) + real_->szOsFile;
        shim_.xOpen = &Open;
        sqlite3_vfs_register(&shim_, 1);
    }
    ~WritesUnder() {
        sqlite3_vfs_unregister(&shim_);
        write_ = nullptr;
    }
    WritesUnder(const WritesUnder&) = delete;
    WritesUnder& operator=(const WritesUnder&) = delete;

    static int PassOn(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
        return f->pMethods->xWrite(f, data, amount, offset);
    }

private:
    struct Shim {
        sqlite3_file base;
        sqlite3_file* inner() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };
    static sqlite3_file* Inner(sqlite3_file* f) { return reinterpret_cast<Shim*>(f)->inner(); }

    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
        if (!name || std::strncmp(name, prefix_.c_str(), prefix_.size()) != 0)
            return real_->xOpen(real_, name, file, flags, outFlags);
        Shim* shim = reinterpret_cast<Shim*>(file);
        const int rc = real_->xOpen(real_, name, shim->inner(), flags, outFlags);
        shim->base.pMethods = rc == SQLITE_OK ? &kMethods : nullptr;
        return rc;
    }
    static int WriteThrough(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
        return write_(Inner(f), data, amount, offset);
    }
    static int Close(sqlite3_file* f) { return Inner(f)->pMethods->xClose(Inner(f)); }
    static int Read(sqlite3_file* f, void* d, int n, sqlite3_int64 o) { return Inner(f)->pMethods->xRead(Inner(f), d, n, o); }
    static int Truncate(sqlite3_file* f, sqlite3_int64 s) { return Inner(f)->pMethods->xTruncate(Inner(f), s); }
    static int Sync(sqlite3_file* f, int flags) { return Inner(f)->pMethods->xSync(Inner(f), flags); }
    static int FileSize(sqlite3_file* f, sqlite3_int64* s) { return Inner(f)->pMethods->xFileSize(Inner(f), s); }
    static int Lock(sqlite3_file* f, int l) { return Inner(f)->pMethods->xLock(Inner(f), l); }
    static int Unlock(sqlite3_file* f, int l) { return Inner(f)->pMethods->xUnlock(Inner(f), l); }
    static int CheckReserved(sqlite3_file* f, int* r) { return Inner(f)->pMethods->xCheckReservedLock(Inner(f), r); }
    static int Control(sqlite3_file* f, int op, void* a) { return Inner(f)->pMethods->xFileControl(Inner(f), op, a); }
    static int SectorSize(sqlite3_file* f) { return Inner(f)->pMethods->xSectorSize(Inner(f)); }
    static int Characteristics(sqlite3_file* f) { return Inner(f)->pMethods->xDeviceCharacteristics(Inner(f)); }

    // Version 1: no shared memory (the journal mode is DELETE) and no memory map.
    static constexpr sqlite3_io_methods kMethods = {1,         &Close,        &Read,     &WriteThrough,
                                                    &Truncate, &Sync,         &FileSize, &Lock,
                                                    &Unlock,   &CheckReserved, &Control, &SectorSize,
                                                    &Characteristics};
    static inline std::string prefix_;
    static inline Write write_;
    static inline sqlite3_vfs* real_ = nullptr;
    static inline sqlite3_vfs shim_{};
};

} // namespace hm::test
