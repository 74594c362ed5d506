// Flushing to the disk: a whole file system once, or a folder again and again behind a writer, so that a later
// flush of the same files (the one that makes them durable before they go live) finds most of them on the disk.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace hm {

// Flushes everything written to the file system that holds the folder; false when it could not.
bool SyncFileSystem(const std::string& folder);
// Flushes one file's data and its entry in its folder to the disk; false (errno says why) when it could not.
bool FlushFileToDisk(const std::string& path);

// From its construction to its end, a thread of its own flushes the folder (a file system journal commit and the
// disk's own flush, which bring along the data of files already handed to the disk: StartWriteback), pausing
// `pause` between flushes. A writer finishing many files keeps the disk busy with them while it builds the next
// ones, where otherwise every byte waits for the final flush; files still being written are not pushed out, so
// their writer does not wait for the disk. It changes no file; its end waits only for a flush under way. A folder
// that cannot be opened starts no thread.
class FlushBehind {
public:
    explicit FlushBehind(const std::string& folder, std::chrono::milliseconds pause = std::chrono::milliseconds(5));
    ~FlushBehind();
    FlushBehind(const FlushBehind&) = delete;
    FlushBehind& operator=(const FlushBehind&) = delete;

    // Flushes finished so far.
    unsigned long Flushes() const { return flushes_.load(); }

private:
    void Run();
    int fd_ = -1;
    std::chrono::milliseconds pause_;
    std::atomic<unsigned long> flushes_{0};
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace hm
