// The number of threads that work spread over the machine uses.
#include "base/machinethreads.h"

#include <algorithm>
#include <thread>

namespace hm {

namespace {
constexpr unsigned kMaxThreads = 8;
} // namespace

unsigned MachineThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads); }

} // namespace hm
