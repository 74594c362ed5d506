// A full disk under one path, for the SQLite connections of this process.
#pragma once
#include <atomic>
#include <string>

#include "support/vfsshim.h"

namespace hm::test {

// While it lives, every file that a connection of this process opens afterwards whose path begins with `prefix` (a
// database and its journal) is on a full disk: a write that would make the file longer fails (SQLITE_FULL), while
// writes within its size go through, as on a real full disk.
class FullDiskFor {
public:
    explicit FullDiskFor(std::string prefix)
        : writes_(std::move(prefix), [](sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
              sqlite3_int64 size = 0;
              if (f->pMethods->xFileSize(f, &size) == SQLITE_OK && offset + amount > size) {
                  ++refused_;
                  return SQLITE_FULL;
              }
              return WritesUnder::PassOn(f, data, amount, offset);
          }) {}
    // How many writes were refused.
    static int Refused() { return refused_; }

private:
    WritesUnder writes_;
    static inline std::atomic<int> refused_ = 0;
};

} // namespace hm::test
