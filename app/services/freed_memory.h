#pragma once

// The C library keeps what a large read frees (a library list, the statistics' sessions) in the
// memory pool of the thread that made it, where the process's resident size goes on counting it.
// After such work the app hands it back: once, on the pool behind the interface's work, however
// often it is asked meanwhile.

namespace ls {

void releaseFreedMemorySoon();

}  // namespace ls
