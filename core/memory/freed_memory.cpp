/*
 * Returns free heap memory to the system through glibc, with no padding kept.
 */
#include "core/memory/freed_memory.h"

#include <malloc.h>

namespace ls {

void releaseFreedMemory() { ::malloc_trim(0); }

}  // namespace ls
