// How many threads work spread over the machine uses, and the allocator pools they take.
#pragma once

namespace hm {

// Threads for work spread over the machine: its hardware threads, at most 8.
unsigned MachineThreads();

// One allocator pool for the job's thread and each thread of work: threads sharing a pool wait for each other at
// every allocation (with two pools both passes over a 50 MB log took 0.13 s against 0.10 s), and more pools than
// threads only keep freed memory apart. Called first thing in main, before any thread starts.
void UseAllocatorPoolPerThread();

} // namespace hm
