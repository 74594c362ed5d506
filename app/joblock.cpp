// The lock that keeps two Compile jobs from running at once on one program folder.
#include "app/joblock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/console.h"
#include "base/core.h"

namespace hm {

namespace {
// Pause between tries of the lock; with a 60-second wait that makes about 240 tries at most.
constexpr int kRetryMs = 250;
}

std::string JobLockPath(const App& app) { return app.AppPath + "/Compile.lock"; }

JobLock::~JobLock() {
    if (fd_ >= 0) close(fd_);   // closing the file releases the lock
}

bool JobLock::Acquire(App& app, int waitSeconds, std::string& error) {
    const std::string path = JobLockPath(app);
    // O_CREAT makes the lock file on first use; nothing here removes it, only locks it.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot open " + path + " : " + std::strerror(errno);
        return false;
    }
    const auto until = app.host.Now() + std::chrono::seconds(waitSeconds);
    while (true) {
        // LOCK_NB lets the loop keep the window answering through DoEvents instead of blocking in
        // flock.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return true;
        }
        // Only contention (EWOULDBLOCK) or an interrupted call (EINTR) is retried; any other error
        // gives up at once.
        if ((errno != EWOULDBLOCK && errno != EINTR) || app.host.Now() >= until) break;
        app.host.DoEvents();
        app.host.Sleep(kRetryMs);
    }
    error = errno == EWOULDBLOCK ? "another Compile job is running on this program folder"
                                 : "cannot lock " + path + " : " + std::strerror(errno);
    // On failure the descriptor is closed here and fd_ stays -1, so the destructor closes nothing.
    close(fd);
    return false;
}

bool AcquireForJob(App& app, JobLock& lock, const std::string& job) {
    std::string error;
    if (lock.Acquire(app, kJobLockWaitSeconds, error)) return true;
    ReportLine(app, job + " not started after waiting " + std::to_string(kJobLockWaitSeconds) + " s : " + error);
    return false;
}

} // namespace hm
