// Long work run beside the window's thread, so that the window never hangs while it runs.
#pragma once
#include <functional>

namespace hm {

class Host;

// Runs work on a thread of its own while the calling thread (the window's) yields to the window system until it
// ends: the window paints and answers throughout, locked as the caller left it. For a single call that takes long
// and has nothing to show or ask meanwhile (the engine's compaction of a whole database, the copy of a database
// into another): what the work uses (a database connection) is used by its thread alone until it ends, and it must
// not wait for anything that the window's thread would have to answer (a database lock: the caller holds it
// first). Without a window the calling thread simply waits for it. Rethrows what the work threw.
void RunOffWindowThread(Host& host, const std::function<void()>& work);

} // namespace hm
