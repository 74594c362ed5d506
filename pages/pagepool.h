// Pages built and written on a bounded set of threads, while the job's thread keeps everything else (console
// lines, warnings, the progress bar, the window) in the order a page-by-page run gives it.
//
// A writer reads what its pages need from the database on the job's thread, then hands each page (or each
// group of pages) to Submit as a task that only builds text from what it was given and writes files. A task
// never touches the connection, the host or the window, and reads nothing that the job's thread changes while
// the pool runs (the navigation bar and the signature are handed to it as texts).
#pragma once
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace hm {

// Threads of a page step: the machine's hardware threads, at most 8; or what SetPageThreads chose (0: the
// default again). With one thread every task runs on the job's thread, at once, as a plain loop would.
unsigned PageThreads();
void SetPageThreads(unsigned threads);
// Threads for a step listing that many ranked players: one per kPlayersPerPageThread of them, within
// PageThreads() (threads cost more than they give on a few hundred small pages); SetPageThreads's choice as it is.
inline constexpr size_t kPlayersPerPageThread = 250;
unsigned PageThreadsFor(size_t rankedPlayers);

// The worker threads of one page step, shared by its writers. A thread is started only when work waits and no
// started thread is free, so a small step starts few.
class PageWorkers {
public:
    explicit PageWorkers(unsigned threads = PageThreads());
    ~PageWorkers();
    PageWorkers(const PageWorkers&) = delete;
    PageWorkers& operator=(const PageWorkers&) = delete;

    unsigned Limit() const { return limit_; }
    void Run(std::function<void()> job);

private:
    void Work();
    unsigned limit_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    unsigned idle_ = 0;
    bool stop_ = false;
};

// The pages of one writer, in order.
class PagePool {
public:
    // `idle` runs on the job's thread about 30 times a second while it waits for a task (the window's yield).
    PagePool(PageWorkers& workers, std::function<void()> idle = {});
    // Tasks not started yet are dropped, running ones are waited for (the writer's data outlives the pool when
    // the pool is declared after it).
    ~PagePool();
    PagePool(const PagePool&) = delete;
    PagePool& operator=(const PagePool&) = delete;

    // Queues a task writing the file `name` (tasks of the same name, without regard to case, run one after the
    // other in their order). `then` runs on the job's thread once this task and every earlier one have finished,
    // in the order of submission. A task that throws has its error thrown again on the job's thread in place of
    // its `then`; the later `then`s never run, as a loop that stopped at that page would not have gone on.
    // Without a task, `then` alone takes its place in the order (a warning or a bar step between pages).
    void Submit(const std::string& name, std::function<void()> task, std::function<void()> then = {});
    // Waits for every task and runs the remaining `then`s (throwing a task's error as Submit does).
    void Finish();

private:
    struct Task {
        std::string name;
        std::function<void()> work, then;
        std::exception_ptr error;
        bool started = false, done = false;
    };
    struct Sync {   // shared with the queued jobs, which may outlive the pool
        std::mutex mutex;
        std::condition_variable finished;
    };
    // Runs the `then`s of finished tasks in order until at most `pending` tasks are left.
    void Drain(size_t pending);
    void Complete(const std::shared_ptr<Task>& t);
    void Wait(const std::shared_ptr<Task>& t);

    PageWorkers& workers_;
    std::function<void()> idle_;
    size_t window_;
    std::shared_ptr<Sync> sync_ = std::make_shared<Sync>();
    std::deque<std::shared_ptr<Task>> order_;         // submitted, `then` not run yet (job's thread)
    std::unordered_map<std::string, size_t> names_;   // names of the tasks in order_
};

} // namespace hm
