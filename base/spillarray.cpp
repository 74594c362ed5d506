// The unnamed file the growing tables of a parsing pass spill into, and the limits of those tables.
#include "base/spillarray.h"

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "base/textutil.h"

namespace hm {

namespace {
std::mutex limitsMutex;
SpillLimits limits;

[[noreturn]] void Fail(const std::string& what, const std::string& folder) {
    throw std::runtime_error(what + " the spill file in " + folder + " : " + std::strerror(errno));
}
} // namespace

SpillLimits CurrentSpillLimits() {
    std::lock_guard lock(limitsMutex);
    return limits;
}

void SetSpillLimits(const SpillLimits& l) {
    std::lock_guard lock(limitsMutex);
    limits = l;
}

namespace {

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

constexpr size_t kHugePage = size_t(2) << 20;

// Memory for a chunk of a size that is a whole number of huge pages, aligned to one and advised to be held in
// them. It is mapped on its own rather than taken from the allocator: once a large block has been freed (a sort
// of SQLite's frees one of 32 MB), the allocator serves blocks of this size from its pools, where chunks freed and
// taken again while a table is read back scatter and the pools only grow (a 500 MB log's passes with the kill
// journal: 491 MB against 180 MB mapped).
void* AllocateHugeChunk(size_t rounded) {
    const size_t span = rounded + kHugePage;
    void* m = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    const uintptr_t from = reinterpret_cast<uintptr_t>(m);
    const uintptr_t start = (from + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
    if (start > from) ::munmap(m, start - from);
    if (const size_t tail = from + span - (start + rounded)) ::munmap(reinterpret_cast<void*>(start + rounded), tail);
    void* p = reinterpret_cast<void*>(start);
    // Only a wish: without it the chunk is the same, in small pages.
    (void)::madvise(p, rounded, MADV_HUGEPAGE);
    return p;
}

void FreeHugeChunk(void* p, size_t rounded) { ::munmap(p, rounded); }

// Chunks made ready ahead on a thread of their own, allocated and every page of them already present: a table
// fills its chunks front to back right after it gets them, and the first touch of fresh memory is slow (a page
// fault, the page zeroed; on a virtual machine several milliseconds for a huge page). The thread filling the
// table then finds its next chunk ready. It holds at most kReady chunks of the size last asked for.
class ChunkReserve {
public:
    // Asks for chunks of this size to be made ready.
    void Prime(size_t rounded) {
        std::lock_guard lock(mutex_);
        Want(rounded);
    }
    // A ready chunk of this size, or nullptr; the next one is made ready either way.
    void* Take(size_t rounded) {
        std::lock_guard lock(mutex_);
        Want(rounded);
        if (ready_.empty()) return nullptr;
        void* p = ready_.back();
        ready_.pop_back();
        changed_.notify_one();
        return p;
    }

private:
    static constexpr size_t kReady = 2;

    void Want(size_t rounded) {   // under the lock
        if (rounded != size_) {
            for (void* p : ready_) FreeHugeChunk(p, size_);
            ready_.clear();
            size_ = rounded;
        }
        if (!started_) {
            started_ = true;
            std::thread([this] { Run(); }).detach();   // lives as long as the program (the reserve is never freed)
        }
        changed_.notify_one();
    }

    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return ready_.size() < kReady; });
            const size_t rounded = size_;
            lock.unlock();
            void* p = AllocateHugeChunk(rounded);
            if (p && ::madvise(p, rounded, MADV_POPULATE_WRITE) != 0)
                for (size_t at = 0; at < rounded; at += 4096) static_cast<volatile char*>(p)[at] = 0;
            lock.lock();
            if (!p) return;   // out of memory: the tables allocate for themselves, and report it
            if (rounded == size_) ready_.push_back(p);
            else FreeHugeChunk(p, rounded);
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<void*> ready_;
    size_t size_ = 0;
    bool started_ = false;
};

ChunkReserve& Reserve() {
    static ChunkReserve* reserve = new ChunkReserve;   // never destroyed: its thread may still run at exit
    return *reserve;
}

size_t RoundedChunk(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

} // namespace

void PrimeSpillChunks(size_t bytes) {
    if (bytes >= kHugePage) Reserve().Prime(RoundedChunk(bytes));
}

void* NewSpillChunk(size_t bytes) {
    if (bytes < kHugePage) {
        void* p = std::malloc(bytes);
        if (!p) throw std::bad_alloc();
        return p;
    }
    const size_t rounded = RoundedChunk(bytes);
    void* p = Reserve().Take(rounded);
    if (!p) p = AllocateHugeChunk(rounded);
    if (!p) throw std::bad_alloc();
    return p;
}

void FreeSpillChunk(void* p, size_t bytes) {
    if (bytes < kHugePage) std::free(p);
    else if (p) FreeHugeChunk(p, RoundedChunk(bytes));
}

SpillFile::SpillFile(const std::string& folder) : folder_(folder) {
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a named one, removed at once (the suffix marks it unfinished, should
        // the program die in between).
        std::string name = JoinPath(folder, "spill-XXXXXX") + std::string(kUnfinishedWriteSuffix);
        fd_ = ::mkostemps(name.data(), static_cast<int>(kUnfinishedWriteSuffix.size()), O_CLOEXEC);
        if (fd_ >= 0) ::unlink(name.c_str());
    }
    if (fd_ < 0) Fail("Cannot create", folder_);
}

SpillFile::~SpillFile() {
    if (fd_ >= 0) ::close(fd_);
}

void SpillFile::Write(uint64_t offset, const void* data, size_t bytes) {
    if (!WriteAt(fd_, data, bytes, offset)) Fail("Cannot write", folder_);
}

void SpillFile::Read(uint64_t offset, void* data, size_t bytes) const {
    const long long got = ReadAt(fd_, data, bytes, offset);
    if (got < 0) Fail("Cannot read", folder_);
    if (static_cast<size_t>(got) < bytes) {
        errno = EIO;   // the file is shorter than what was written to it
        Fail("Cannot read", folder_);
    }
}

} // namespace hm
