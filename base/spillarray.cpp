// The unnamed file the growing tables of a parsing pass spill into, and the limits of those tables.
#include "base/spillarray.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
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

void* NewSpillChunk(size_t bytes) {
    constexpr size_t kHugePage = size_t(2) << 20;
    if (bytes < kHugePage) {
        void* p = std::malloc(bytes);
        if (!p) throw std::bad_alloc();
        return p;
    }
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (!p) throw std::bad_alloc();
    (void)::madvise(p, rounded, MADV_HUGEPAGE);   // only a wish: without it the chunk is the same, in small pages
    return p;
}

void FreeSpillChunk(void* p) { std::free(p); }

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
