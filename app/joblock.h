// One Compile job at a time on a program folder, across processes (a scheduler and an unattended run, say).
#pragma once
#include <string>

namespace hm {

struct App;

// How long a job waits for another one on the same program folder before it gives up.
constexpr int kJobLockWaitSeconds = 60;

// The lock file of a program folder.
std::string JobLockPath(const App& app);

// An exclusive flock on the program folder's lock file, held until the object goes.
class JobLock {
public:
    JobLock() = default;
    ~JobLock();
    JobLock(const JobLock&) = delete;
    JobLock& operator=(const JobLock&) = delete;

    // Takes the lock, trying again (yielding and sleeping through the host) for up to waitSeconds while another
    // process holds it. False when it could not be taken; `error` then says why.
    bool Acquire(App& app, int waitSeconds, std::string& error);

private:
    int fd_ = -1;
};

// Takes the lock for a job ("Compile", "Re-run"), waiting up to kJobLockWaitSeconds. When it could not be taken,
// "<job> not started after waiting 60 s : <why>" goes to the console and is added to Warnings.txt (whose lines are
// those of the job that holds the lock: they stay), and false is returned.
bool AcquireForJob(App& app, JobLock& lock, const std::string& job);

} // namespace hm
