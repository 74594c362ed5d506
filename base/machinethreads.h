// How many threads work spread over the machine uses.
#pragma once

namespace hm {

// Threads for work spread over the machine: its hardware threads, at most 8.
unsigned MachineThreads();

} // namespace hm
