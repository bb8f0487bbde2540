#pragma once

// The C library keeps what a large piece of work frees in its memory pools, where the process's
// resident size goes on counting it. Work that builds and drops a library's worth of data (an
// index built, a library scanned) hands it back when it ends, on its own thread: the trim takes
// the pools' locks and walks them, which the interface thread must not wait for.

namespace ls {

void releaseFreedMemory();

}  // namespace ls
