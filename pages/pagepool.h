// Pages built and written on a bounded pool of threads, while the job's thread keeps everything else (console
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

// Threads of a pool: the machine's hardware threads, at most 8; or what SetPageThreads chose (0: the default
// again). One thread runs every task on the job's thread, at once, as a plain loop would.
unsigned PageThreads();
void SetPageThreads(unsigned threads);

class PagePool {
public:
    // `idle` runs on the job's thread about 30 times a second while it waits for a task (the window's yield).
    explicit PagePool(std::function<void()> idle = {}, unsigned threads = PageThreads());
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
        bool done = false;
    };
    void Work();
    // Runs the `then`s of finished tasks in order until at most `pending` tasks are left.
    void Drain(size_t pending);
    void Complete(const std::shared_ptr<Task>& t);

    std::function<void()> idle_;
    size_t window_;
    std::mutex mutex_;
    std::condition_variable ready_, finished_;
    std::deque<std::shared_ptr<Task>> queue_;      // not started
    std::deque<std::shared_ptr<Task>> order_;      // submitted, `then` not run yet (job's thread)
    std::unordered_map<std::string, size_t> names_;   // names of the tasks in order_
    std::vector<std::thread> threads_;
    bool stop_ = false;
};

} // namespace hm
