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
