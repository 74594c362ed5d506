// Tests of the array that spills its chunks into a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <utility>

#include "base/spillarray.h"
#include "support/testing.h"

using namespace hm;
using namespace hm::test;

namespace {

struct Record {
    uint64_t key;
    uint32_t value;
    uint32_t spare;
};

// Chunks of 4 records, 3 of them in memory, for the arrays made while it lives.
struct SmallChunks {
    explicit SmallChunks(size_t memoryChunks = 3) { SetSpillLimits({4 * sizeof(Record), memoryChunks}); }
    ~SmallChunks() { SetSpillLimits({}); }
};

} // namespace

// Writes, reads and walks in any order give what a plain vector gives, while most chunks are in the file; the
// file has no name in its folder.
TEST(SpillArray, BehavesAsAVectorWhileSpilling) {
    TempDir dir;
    SmallChunks small;
    SpillArray<Record> a;
    a.SpillTo(dir.str());
    std::vector<Record> model;
    std::mt19937 rng(7);
    for (int step = 0; step < 20000; ++step) {
        const unsigned op = rng() % 4;
        if (op == 0 || model.empty()) {
            const Record r{rng(), static_cast<uint32_t>(step), 0};
            a.push_back(r);
            model.push_back(r);
        } else if (op == 1) {
            const size_t i = rng() % model.size();
            a[i].value = model[i].value = static_cast<uint32_t>(rng());
        } else {
            const size_t i = rng() % model.size();
            const SpillArray<Record>& c = a;
            ASSERT_EQ(c[i].key, model[i].key) << "step " << step << " index " << i;
            ASSERT_EQ(c[i].value, model[i].value) << "step " << step << " index " << i;
        }
    }
    ASSERT_EQ(a.size(), model.size());
    EXPECT_EQ(a.back().key, model.back().key);

    // A walk that changes every record, then one that reads them, through the moved array.
    for (Record& r : a) r.spare = r.value ^ 0x5A5A5A5Au;
    SpillArray<Record> moved = std::move(a);
    size_t i = 0;
    for (const Record& r : std::as_const(moved)) {
        ASSERT_EQ(r.key, model[i].key) << i;
        ASSERT_EQ(r.spare, model[i].value ^ 0x5A5A5A5Au) << i;
        ++i;
    }
    EXPECT_EQ(i, model.size());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A record held while another chunk is read back stays valid when it lies in the chunk being filled (as a new
// entry of the kill table does while earlier ones are looked at).
TEST(SpillArray, TheLastChunkStaysInMemory) {
    TempDir dir;
    SmallChunks small(2);
    SpillArray<Record> a;
    a.SpillTo(dir.str());
    for (uint32_t n = 0; n < 40; ++n) a.push_back({n, n, 0});
    Record& last = a.back();
    for (size_t k = 0; k < a.size(); ++k) a[k].spare = static_cast<uint32_t>(k) + 1;
    last.value = 99;
    EXPECT_EQ(std::as_const(a)[39].value, 99u);
    EXPECT_EQ(std::as_const(a)[0].spare, 1u);
    EXPECT_EQ(std::as_const(a)[38].spare, 39u);
}

// Without a folder nothing spills; with a folder that cannot take the file, the array fails with a message that
// names the folder, once it outgrows its memory, and not before.
TEST(SpillArray, AFolderThatCannotTakeTheFileIsAnError) {
    SmallChunks small(2);
    SpillArray<Record> inMemory;
    for (uint32_t n = 0; n < 100; ++n) inMemory.push_back({n, n, 0});
    EXPECT_EQ(std::as_const(inMemory)[3].key, 3u);

    TempDir dir;
    const std::string missing = (dir / "missing").string();
    SpillArray<Record> a;
    a.SpillTo(missing);
    for (uint32_t n = 0; n < 8; ++n) a.push_back({n, n, 0});   // two chunks: still in memory
    try {
        a.push_back({8, 8, 0});
        ADD_FAILURE() << "a third chunk had to spill";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
}

// Chunks of whole huge pages come ready made from a thread of their own; arrays of two chunk sizes in turn each
// get chunks of their own size, and keep every record.
TEST(SpillArray, ChunksMadeAheadHoldTheirRecords) {
    TempDir dir;
    for (const size_t chunkBytes : {size_t(2) << 20, size_t(4) << 20, size_t(2) << 20}) {
        SetSpillLimits({chunkBytes, 2});
        SpillArray<Record> a;
        a.SpillTo(dir.str());
        const size_t count = 3 * chunkBytes / sizeof(Record) + 5;   // four chunks, two of them in the file
        for (size_t i = 0; i < count; ++i) a.push_back(Record{i * 7, static_cast<uint32_t>(i), 0});
        for (size_t i = 0; i < count; i += 997) {
            ASSERT_EQ(a[i].key, i * 7) << chunkBytes << " " << i;
            ASSERT_EQ(a[i].value, static_cast<uint32_t>(i)) << chunkBytes << " " << i;
        }
    }
    SetSpillLimits({});
}
