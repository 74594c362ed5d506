// Flushing a file system once, or a folder continually behind a writer.
#include "base/flushbehind.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "base/textutil.h"

namespace hm {

namespace {
int OpenFolder(const std::string& folder) { return ::open(folder.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC); }
} // namespace

// One call for the whole file system, where a flush per file costs a disk round trip each.
bool SyncFileSystem(const std::string& folder) {
    const int fd = OpenFolder(folder);
    if (fd < 0) return false;
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
}

bool FlushFileToDisk(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int error = ::fdatasync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (!FlushFolderOf(path) && !error) error = errno;
    errno = error;
    return error == 0;
}

FlushBehind::FlushBehind(const std::string& folder, std::chrono::milliseconds pause)
    : fd_(OpenFolder(folder)), pause_(pause) {
    if (fd_ >= 0) thread_ = std::thread([this] { Run(); });
}

FlushBehind::~FlushBehind() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
}

void FlushBehind::Run() {
    std::unique_lock lock(mutex_);
    while (!stop_.wait_for(lock, pause_, [this] { return stopping_; })) {
        lock.unlock();
        // A flush that fails is no harm here: the writer's own final flush reports what matters.
        if (::fsync(fd_) == 0) flushes_.fetch_add(1);
        lock.lock();
    }
}

} // namespace hm
