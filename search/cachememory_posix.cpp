#include "cachememory.h"

#include <cstdint>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

namespace {

// The block starts on a huge page boundary, so that the hint below covers
// it whole.
constexpr size_t ALIGNMENT = size_t{2} << 20;

size_t pageRounded(size_t bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

} // namespace

// Anonymous pages straight from the system: zeroed, untouched until used,
// so a large block costs nothing up front; and outside the heap, where a
// leak checker would read all of it at exit. Mapped with room to align it,
// the unaligned head and the tail given back at once.
void *allocateCacheMemory(size_t bytes) {
    const size_t length = pageRounded(bytes);
    void *raw = mmap(nullptr, length + ALIGNMENT, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t at = (start + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT;
    if (at > start) munmap(raw, at - start);
    const size_t tail = start + ALIGNMENT - at;
    if (tail > 0) munmap(reinterpret_cast<void *>(at + length), tail);
    void *block = reinterpret_cast<void *>(at);
#ifdef MADV_HUGEPAGE
    madvise(block, length, MADV_HUGEPAGE); // a hint: without it, small pages
#endif
    return block;
}

void releaseCacheMemory(void *block, size_t bytes) {
    if (block) munmap(block, pageRounded(bytes));
}

// Linux 5.14 on; the kernel faults the pages in as a write would, huge
// ones where the hint above got them.
bool prefaultCacheMemory(void *block, size_t offset, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    return madvise(static_cast<char *>(block) + offset, bytes, MADV_POPULATE_WRITE) == 0;
#else
    (void)block;
    (void)offset;
    (void)bytes;
    return false;
#endif
}

// On Linux the nice value is the thread's own; elsewhere it would be the
// whole process's, which stays as it is.
void yieldToEveryThread() {
#ifdef __linux__
    constexpr int LEAST_PRIORITY = 19;
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), LEAST_PRIORITY);
#endif
}
