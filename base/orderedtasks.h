// Work done ahead on several threads and taken in order on the calling thread: task t is produced on any thread
// into a slot of its own, then consumed by the caller, always in the order 0, 1, 2 ...; at most `ahead` tasks are
// produced before the caller has consumed them, so memory stays bounded whatever the number of tasks. With one
// thread everything runs on the caller's, task by task.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/machinethreads.h"

namespace hm {

// Runs produce(t, slot) for t = 0 .. count - 1 and consume(t, slot) for each in that order on the calling thread.
// A slot is reused for task t + ahead once task t is consumed (produce gets it as the previous task left it). An
// exception thrown by either stops the work and reaches the caller once every thread has stopped; tasks after the
// first failing one are not consumed.
// The slots are the caller's (at least `ahead` of them are made): what they hold (buffers) serves the next run too.
template <class Slot, class Produce, class Consume>
void RunOrderedTasks(size_t count, unsigned threads, size_t ahead, std::vector<Slot>& slots, Produce produce,
                     Consume consume) {
    if (threads <= 1 || count <= 1) {
        if (slots.empty()) slots.resize(1);
        for (size_t t = 0; t < count; ++t) {
            produce(t, slots[0]);
            consume(t, slots[0]);
        }
        return;
    }
    if (ahead < threads) ahead = threads;
    if (slots.size() < ahead) slots.resize(ahead);
    std::vector<char> ready(ahead, 0);
    std::vector<std::exception_ptr> errors(ahead);
    std::mutex m;
    // Two conditions, so that each side wakes only the other: the caller waits for a task (taskDone), the threads
    // for room ahead (roomFree). A wake is a system call and, on another core, an interrupt; the caller wakes a
    // thread only when one waits for the room it has just made.
    std::condition_variable taskDone, roomFree;
    size_t next = 0, consumed = 0, waitingForRoom = 0;
    bool stop = false, callerWaits = false;

    auto work = [&] {
        for (;;) {
            size_t t;
            {
                std::unique_lock lock(m);
                const auto go = [&] { return stop || next >= count || next < consumed + ahead; };
                if (!go()) {
                    ++waitingForRoom;
                    roomFree.wait(lock, go);
                    --waitingForRoom;
                }
                if (stop || next >= count) return;
                t = next++;
            }
            std::exception_ptr error;
            try {
                produce(t, slots[t % ahead]);
            } catch (...) {
                error = std::current_exception();
            }
            bool wake;
            {
                std::lock_guard lock(m);
                errors[t % ahead] = error;
                ready[t % ahead] = 1;
                wake = callerWaits;
            }
            if (wake) taskDone.notify_one();
        }
    };
    std::vector<std::thread> pool;
    auto stopAll = [&] {
        {
            std::lock_guard lock(m);
            stop = true;
        }
        roomFree.notify_all();
        for (std::thread& th : pool) th.join();
        pool.clear();
    };
    try {
        for (unsigned i = 0; i < threads; ++i) pool.emplace_back(work);
        for (size_t t = 0; t < count; ++t) {
            const size_t s = t % ahead;
            {
                std::unique_lock lock(m);
                if (!ready[s]) {
                    callerWaits = true;
                    taskDone.wait(lock, [&] { return ready[s] != 0; });
                    callerWaits = false;
                }
            }
            if (errors[s]) std::rethrow_exception(errors[s]);
            consume(t, slots[s]);
            bool wake;
            {
                std::lock_guard lock(m);
                ready[s] = 0;
                consumed = t + 1;
                wake = waitingForRoom > 0;
            }
            if (wake) roomFree.notify_one();   // one task's room: one thread
        }
    } catch (...) {
        stopAll();
        throw;
    }
    stopAll();
}

template <class Slot, class Produce, class Consume>
void RunOrderedTasks(size_t count, unsigned threads, size_t ahead, Produce produce, Consume consume) {
    std::vector<Slot> slots;
    RunOrderedTasks(count, threads, ahead, slots, std::move(produce), std::move(consume));
}

} // namespace hm
