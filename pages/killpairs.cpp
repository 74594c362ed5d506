// The kills of every pair of players in the kill journal, counted in one read of AllKills on several threads.
#include "pages/killpairs.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>

#include "base/machinethreads.h"
#include "logparse/players.h"
#include "store/db.h"

namespace hm {

namespace {

// Parts of the table of pairs (each with its own lock), pairs a thread gathers for one part before it adds them.
constexpr size_t kParts = 64;
constexpr size_t kGathered = 256;
// Rows of the journal per reading thread, at least: a shorter journal is read on the job's thread alone.
constexpr long long kRowsPerThread = 100'000;
// At most this many: each holds a connection and memory of its own (about 3 MB). On 1.9 million rows eight took
// 0.14 s against 0.21 s for four; the run's peak is the parsing pass's, which they do not reach.
constexpr long long kMaxReaders = 8;
// The page cache of a connection that reads the journal: its pages are read once, in order.
constexpr long long kReadCacheBytes = 256 << 10;

uint64_t Mix(uint64_t pair) { return pair * 0x9E3779B97F4A7C15ull; }
uint64_t PairOf(uint32_t killer, uint32_t victim) { return static_cast<uint64_t>(killer) << 32 | victim; }
size_t PartOf(uint64_t pair) { return static_cast<size_t>(Mix(pair) >> 58) % kParts; }
size_t HomeOf(uint64_t pair, size_t mask) { return static_cast<size_t>(Mix(pair) >> 20) & mask; }

} // namespace

KillPairs::KillPairs() : parts_(kParts) {}
KillPairs::~KillPairs() = default;
KillPairs::KillPairs(KillPairs&&) noexcept = default;
KillPairs& KillPairs::operator=(KillPairs&&) noexcept = default;

void KillPairs::Part::Add(uint32_t killer, uint32_t victim) {
    // Filled to 7/8 at most: a slot is 12 bytes, and probes stay short with the pairs spread by the multiplier.
    if ((used + 1) * 8 > slots.size() * 7) Grow();
    const size_t mask = slots.size() - 1;
    size_t at = HomeOf(PairOf(killer, victim), mask);
    while (slots[at].kills != 0 && (slots[at].killer != killer || slots[at].victim != victim)) at = (at + 1) & mask;
    if (slots[at].kills == 0) {
        slots[at].killer = killer;
        slots[at].victim = victim;
        ++used;
    }
    ++slots[at].kills;
}

void KillPairs::Part::Grow() {
    std::vector<Slot> old = std::move(slots);
    slots.assign(old.empty() ? 256 : old.size() * 2, Slot{});
    const size_t mask = slots.size() - 1;
    for (const Slot& s : old)
        if (s.kills != 0) {
            size_t at = HomeOf(PairOf(s.killer, s.victim), mask);
            while (slots[at].kills != 0) at = (at + 1) & mask;
            slots[at] = s;
        }
}

// The count shared by the reading threads: each gathers the pairs of its rows per part and adds them under the
// part's lock.
class KillPairCounter {
public:
    KillPairCounter(const TextMap<uint32_t>& keyOf, const std::vector<bool>& wanted) : keyOf_(keyOf), wanted_(wanted) {}

    // Counts the rows after < row id <= upTo, on the connection given.
    void CountRows(Db& db, long long after, long long upTo) {
        TextMap<int64_t> keyOfSpelling;   // each spelling met, found once
        auto key = [&](std::string_view spelling) -> int64_t {
            auto it = keyOfSpelling.find(spelling);
            if (it != keyOfSpelling.end()) return it->second;
            auto k = keyOf_.find(NoCaseKey(spelling));
            return keyOfSpelling.emplace(spelling, k == keyOf_.end() ? -1 : int64_t{k->second}).first->second;
        };
        std::vector<std::vector<uint64_t>> gathered(kParts);
        Stmt st(db, "SELECT Killer,Victim FROM AllKills WHERE rowid > ?1 AND rowid <= ?2");
        st.Bind(1, after).Bind(2, upTo);
        while (st.Step()) {
            const int64_t killer = key(st.Utf8Text(0));
            if (killer < 0) continue;
            const int64_t victim = key(st.Utf8Text(1));
            if (victim < 0 || !(wanted_[static_cast<size_t>(killer)] || wanted_[static_cast<size_t>(victim)]))
                continue;
            const uint64_t pair = PairOf(static_cast<uint32_t>(killer), static_cast<uint32_t>(victim));
            std::vector<uint64_t>& g = gathered[PartOf(pair)];
            g.push_back(pair);
            if (g.size() == kGathered) Add(PartOf(pair), g);
        }
        for (size_t p = 0; p < kParts; ++p) Add(p, gathered[p]);
    }

    KillPairs Take() { return std::move(pairs_); }

private:
    void Add(size_t part, std::vector<uint64_t>& gathered) {
        std::lock_guard<std::mutex> hold(locks_[part]);
        for (uint64_t pair : gathered)
            pairs_.parts_[part].Add(static_cast<uint32_t>(pair >> 32), static_cast<uint32_t>(pair));
        gathered.clear();
    }

    const TextMap<uint32_t>& keyOf_;
    const std::vector<bool>& wanted_;
    KillPairs pairs_;
    std::mutex locks_[kParts];
};

KillPairs CountKillPairs(Db& db, const TextMap<uint32_t>& keyOf, const std::vector<bool>& wanted) {
    KillPairCounter counter(keyOf, wanted);
    // Two queries: each is one step of the table's tree, where MIN and MAX in one would read the whole table.
    const long long first = db.QueryInt("SELECT MIN(rowid) FROM AllKills");
    const long long last = db.QueryInt("SELECT MAX(rowid) FROM AllKills");
    const long long rows = last - first + 1;
    const long long most = std::min<long long>(kMaxReaders, MachineThreads());
    const unsigned threads = db.InTransaction() || db.Path().empty()
                                 ? 1
                                 : static_cast<unsigned>(std::clamp<long long>(rows / kRowsPerThread, 1, most));
    if (threads <= 1) {
        UnmappedReads once(db, kReadCacheBytes);
        counter.CountRows(db, first - 1, last);
        return counter.Take();
    }
    // Ranges of row ids of about the same size, each read on a connection of its own.
    std::vector<std::thread> readers;
    std::vector<std::exception_ptr> failures(threads);
    const std::string path = db.Path();
    for (unsigned t = 0; t < threads; ++t) {
        const long long after = first - 1 + rows * t / threads, upTo = first - 1 + rows * (t + 1) / threads;
        readers.emplace_back([&, t, after, upTo] {
            try {
                Db own(path);
                own.Exec("PRAGMA cache_size=-" + std::to_string(kReadCacheBytes / 1024));
                counter.CountRows(own, after, upTo);
            } catch (...) {
                failures[t] = std::current_exception();
            }
        });
    }
    for (std::thread& r : readers) r.join();
    for (const std::exception_ptr& f : failures)
        if (f) std::rethrow_exception(f);
    return counter.Take();
}

} // namespace hm
