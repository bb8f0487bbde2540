#pragma once

// The C library keeps what a large read frees (a library list, the statistics' sessions) in the
// memory pool of the thread that made it, where the process's resident size goes on counting it.
// After such work the app hands it back: once, on the pool behind the interface's work, however
// often it is asked meanwhile.

namespace ls {

void releaseFreedMemorySoon();

// Called before any thread starts: a few shared pools in place of one per thread. Each worker that
// read the library once kept its own pool, a read's worth of it pinned by what stayed alive
// (55 MB of a window over 10 000 articles).
void limitMemoryPoolsBeforeThreads();

}  // namespace ls
