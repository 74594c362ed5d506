// The page pool: tasks on worker threads, their follow-ups in order on the job's thread.
#include "pages/pagepool.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "base/textutil.h"

namespace hm {

namespace {
std::atomic<unsigned> chosenThreads{0};
constexpr unsigned kMaxPageThreads = 8;
} // namespace

unsigned PageThreads() {
    if (const unsigned n = chosenThreads.load()) return n;
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxPageThreads);
}

void SetPageThreads(unsigned threads) { chosenThreads.store(threads); }

PagePool::PagePool(std::function<void()> idle, unsigned threads)
    : idle_(std::move(idle)), window_(std::max(1u, threads) * 4) {
    if (threads > 1)
        for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

PagePool::~PagePool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        queue_.clear();
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void PagePool::Work() {
    for (;;) {
        std::shared_ptr<Task> t;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ready_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            t = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            t->work();
        } catch (...) {
            t->error = std::current_exception();
        }
        t->work = nullptr;   // what the task held goes now, not when its turn comes
        {
            std::lock_guard<std::mutex> lock(mutex_);
            t->done = true;
        }
        finished_.notify_all();
    }
}

void PagePool::Complete(const std::shared_ptr<Task>& t) {
    if (auto it = names_.find(t->name); it != names_.end() && --it->second == 0) names_.erase(it);
    if (t->error) std::rethrow_exception(t->error);
    if (t->then) t->then();
}

void PagePool::Drain(size_t pending) {
    while (order_.size() > pending) {
        std::shared_ptr<Task> t = order_.front();
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (finished_.wait_for(lock, std::chrono::milliseconds(33), [&t] { return t->done; })) break;
            }
            if (idle_) idle_();
        }
        order_.pop_front();
        Complete(t);
    }
}

void PagePool::Submit(const std::string& name, std::function<void()> work, std::function<void()> then) {
    if (threads_.empty()) {   // one thread: the task and its follow-up here and now
        if (work) work();
        if (then) then();
        return;
    }
    if (!work) {   // a follow-up only
        if (order_.empty()) {
            if (then) then();
            return;
        }
        auto t = std::make_shared<Task>();
        t->then = std::move(then);
        t->done = true;
        order_.push_back(std::move(t));
        return;
    }
    std::string key = LCase(name);
    if (names_.count(key)) Drain(0);   // a file of that name is still being written: let it finish first
    Drain(window_ - 1);
    auto t = std::make_shared<Task>();
    t->name = key;
    t->work = std::move(work);
    t->then = std::move(then);
    ++names_[key];
    order_.push_back(t);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(t));
    }
    ready_.notify_one();
}

void PagePool::Finish() { Drain(0); }

} // namespace hm
