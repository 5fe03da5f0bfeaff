#include "cachememory.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace {

// The block starts on a huge page boundary, so that the hint below covers
// it whole.
constexpr size_t ALIGNMENT = size_t{2} << 20;

} // namespace

// calloc leaves the pages untouched until used, so a large block costs
// nothing up front; it is aligned by hand, the start of what calloc gave
// kept just before it.
void *allocateCacheMemory(size_t bytes) {
    void *raw = std::calloc(1, bytes + ALIGNMENT + sizeof(void *));
    if (!raw) return nullptr;
    uintptr_t at = reinterpret_cast<uintptr_t>(raw) + sizeof(void *);
    at = (at + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT;
    void *block = reinterpret_cast<void *>(at);
    static_cast<void **>(block)[-1] = raw;
#ifdef MADV_HUGEPAGE
    madvise(block, bytes, MADV_HUGEPAGE); // a hint: without it, small pages
#endif
    return block;
}

void releaseCacheMemory(void *block, size_t) {
    if (block) std::free(static_cast<void **>(block)[-1]);
}
