// Memory for the search cache, from the system: zeroed, aligned at least
// to a cache line, and on huge (large) pages where the system offers them,
// so that a lookup rarely costs a page walk; in plain pages otherwise.
// cachememory_posix.cpp and cachememory_windows.cpp hold the two versions.
#pragma once

#include <cstddef>

// A block of `bytes` zeroed bytes; null when the system has none to give.
void *allocateCacheMemory(size_t bytes);

// Gives back a block that allocateCacheMemory(bytes) returned.
void releaseCacheMemory(void *block, size_t bytes);

// Has the system make the pages of bytes of the block, from offset on (a
// multiple of the huge page size), present now, zeroed, as a first write
// there would; the memory's contents are neither read nor written, so a
// search may use the block meanwhile. False where the system cannot, and
// then nothing is done (the pages come at their first write, as always).
bool prefaultCacheMemory(void *block, size_t offset, size_t bytes);

// Lowers the calling thread's priority to the least, so that work it does
// ahead of need takes only time nobody else wants.
void yieldToEveryThread();
