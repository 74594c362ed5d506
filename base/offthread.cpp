// Work on a thread of its own while the window's thread yields to the window system.
#include "base/offthread.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "base/host.h"

namespace hm {

namespace {

// The longest the window's thread waits between two yields to the window system while the work goes on.
constexpr std::chrono::milliseconds kYieldEvery{10};

// The work's end, as the window's thread waits for it.
struct WorkEnd {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr failure;
};

// The work's thread: joined when the window's thread leaves, also when a yield threw.
class WorkThread {
public:
    WorkThread(WorkEnd& end, const std::function<void()>& work)
        : thread_([&end, &work] {
              std::exception_ptr failure;
              try {
                  work();
              } catch (...) {
                  failure = std::current_exception();
              }
              std::lock_guard lock(end.m);
              end.failure = failure;
              end.done = true;
              end.cv.notify_all();
          }) {}
    ~WorkThread() { thread_.join(); }
    WorkThread(const WorkThread&) = delete;
    WorkThread& operator=(const WorkThread&) = delete;

private:
    std::thread thread_;
};

} // namespace

void RunOffWindowThread(Host& host, const std::function<void()>& work) {
    WorkEnd end;
    {
        WorkThread worker(end, work);
        std::unique_lock lock(end.m);
        while (!end.done) {
            lock.unlock();
            host.DoEvents();
            lock.lock();
            end.cv.wait_for(lock, kYieldEvery, [&end] { return end.done; });
        }
    }
    if (end.failure) std::rethrow_exception(end.failure);
}

} // namespace hm
