#pragma once

// The C library keeps what a large read frees (a library list, the statistics' sessions) in the
// memory pool of the thread that made it, where the process's resident size goes on counting it.
// After such work the app hands it back: once, on the pool behind the interface's work, however
// often it is asked meanwhile.

#include <memory>

namespace ls {

void releaseFreedMemorySoon();

// Lets go of `held` on the pool, behind the interface's work, then hands back what that freed:
// freeing a large structure (a replaced listing, an index) would hold the interface thread.
void freeBehindInterface(std::shared_ptr<const void> held);

// Called before any thread starts: a few shared pools in place of one per thread. Each worker that
// read the library once kept its own pool, a read's worth of it pinned by what stayed alive
// (55 MB of a window over 10 000 articles). Large blocks (a listing's records, its rows) always
// get pages of their own, which go back when they are freed: the C library otherwise raises that
// size after the first such block is freed, and the next listings' blocks went into the pools,
// where the small strings allocated into their room afterwards pinned it (over 30 000 articles,
// 152 MB of private memory after the actions instead of 107).
void limitMemoryPoolsBeforeThreads();

}  // namespace ls
