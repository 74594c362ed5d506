// The number of threads that work spread over the machine uses, and their allocator pools.
#include "base/machinethreads.h"

#include <malloc.h>

#include <algorithm>
#include <thread>

namespace hm {

namespace {
constexpr unsigned kMaxThreads = 8;
} // namespace

unsigned MachineThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads); }

void UseAllocatorPoolPerThread() { mallopt(M_ARENA_MAX, static_cast<int>(MachineThreads()) + 1); }

} // namespace hm
