// The page pool: tasks on worker threads, their follow-ups in order on the job's thread.
#include "pages/pagepool.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "base/orderedtasks.h"
#include "base/textutil.h"

namespace hm {

namespace {
// Zero means no thread count was chosen. The value is atomic so that a choice made on one thread
// is seen by the next read on another.
std::atomic<unsigned> chosenThreads{0};
} // namespace

unsigned PageThreads() {
    if (const unsigned n = chosenThreads.load()) return n;
    return MachineThreads();
}

void SetPageThreads(unsigned threads) { chosenThreads.store(threads); }

unsigned PageThreadsFor(size_t rankedPlayers) {
    if (const unsigned n = chosenThreads.load()) return n;
    // For example, 1,100 ranked players give 1100 / 250 = 4 threads, lowered to PageThreads() if
    // that is less. Fewer than 500 players give 1 thread, and Submit then runs every task inline.
    const size_t wanted = std::max<size_t>(1, rankedPlayers / kPlayersPerPageThread);
    return static_cast<unsigned>(std::min<size_t>(wanted, PageThreads()));
}

// ---- the workers ----

PageWorkers::PageWorkers(unsigned threads) : limit_(std::max(1u, threads)) {}

PageWorkers::~PageWorkers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        // Queued jobs are dropped so that no worker starts one after stop_. Running jobs finish
        // before join returns.
        queue_.clear();
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void PageWorkers::Run(std::function<void()> job) {
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(job));
        // A thread starts only when queued jobs outnumber idle workers and the limit is not
        // reached. A new thread finds the job itself; otherwise one waiting worker is woken.
        start = idle_ < queue_.size() && threads_.size() < limit_;
        if (start) threads_.emplace_back([this] { Work(); });
    }
    if (!start) ready_.notify_one();
}

void PageWorkers::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // idle_ counts the workers blocked in wait, which Run reads to decide whether to start
        // another thread.
        ++idle_;
        ready_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        --idle_;
        if (stop_) return;
        std::function<void()> job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
    }
}

// ---- the pages of one writer ----

PagePool::PagePool(PageWorkers& workers, std::function<void()> idle)
    : workers_(workers), idle_(std::move(idle)), window_(static_cast<size_t>(workers.Limit()) * 4) {}

PagePool::~PagePool() {
    std::unique_lock<std::mutex> lock(sync_->mutex);
    // Unstarted tasks are marked done under the same mutex the job checks, so a job dequeued later
    // returns at once. Their `then`s never run.
    for (const std::shared_ptr<Task>& t : order_)
        if (!t->started) t->done = true;   // dropped: its job finds it done and does nothing
    sync_->finished.wait(lock, [this] {
        return std::all_of(order_.begin(), order_.end(), [](const std::shared_ptr<Task>& t) { return t->done; });
    });
}

void PagePool::Wait(const std::shared_ptr<Task>& t) {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(sync_->mutex);
            // Waits in 33 ms slices so that idle_ runs about 30 times a second while the task is
            // still busy.
            if (sync_->finished.wait_for(lock, std::chrono::milliseconds(33), [&t] { return t->done; })) return;
        }
        if (idle_) idle_();
    }
}

void PagePool::Complete(const std::shared_ptr<Task>& t) {
    // The name count drops before the error is rethrown. The failed task is already off order_, so
    // the destructor waits only on the later tasks.
    if (auto it = names_.find(t->name); it != names_.end() && --it->second == 0) names_.erase(it);
    if (t->error) std::rethrow_exception(t->error);
    if (t->then) t->then();
}

void PagePool::Drain(size_t pending) {
    while (order_.size() > pending) {
        std::shared_ptr<Task> t = order_.front();
        Wait(t);
        order_.pop_front();
        Complete(t);
    }
}

void PagePool::Submit(const std::string& name, std::function<void()> work, std::function<void()> then) {
    if (workers_.Limit() == 1 || (!work && order_.empty())) {   // here and now, as a plain loop
        if (work) work();
        if (then) then();
        return;
    }
    auto t = std::make_shared<Task>();
    t->then = std::move(then);
    if (!work) {   // a follow-up only
        t->done = true;
        order_.push_back(std::move(t));
        return;
    }
    std::string key = LCase(name);
    if (names_.count(key)) Drain(0);   // a file of that name is still being written: let it finish first
    // window_ is Limit() * 4: with 8 threads, Drain(31) leaves at most 31 tasks before this one is
    // added, 32 in all.
    Drain(window_ - 1);
    t->name = key;
    t->work = std::move(work);
    ++names_[key];
    order_.push_back(t);
    // The job holds its own reference to Sync, so the mutex and condition outlive a pool destroyed
    // while the job is still queued.
    workers_.Run([t, sync = sync_] {
        {
            std::lock_guard<std::mutex> lock(sync->mutex);
            if (t->done) return;   // dropped
            t->started = true;
        }
        try {
            t->work();
        } catch (...) {
            t->error = std::current_exception();
        }
        t->work = nullptr;   // what the task held goes now, not when its turn comes
        {
            std::lock_guard<std::mutex> lock(sync->mutex);
            t->done = true;
        }
        sync->finished.notify_all();
    });
}

void PagePool::Finish() { Drain(0); }

} // namespace hm
