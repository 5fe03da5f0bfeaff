#include "cachememory.h"

#include <windows.h>

namespace {

// Large pages need the "Lock pages in memory" right, which an
// administrator grants to an account; the process turns it on once. False
// when the account lacks it or the system has no large pages.
bool largePagesOffered() {
    static const bool offered = [] {
        if (GetLargePageMinimum() == 0) return false;
        HANDLE token;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        bool enabled = LookupPrivilegeValueA(nullptr, "SeLockMemoryPrivilege", &privileges.Privileges[0].Luid) &&
                       AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
                       GetLastError() == ERROR_SUCCESS; // not ERROR_NOT_ALL_ASSIGNED
        CloseHandle(token);
        return enabled;
    }();
    return offered;
}

} // namespace

// Large pages are committed (and locked) at once, so they are asked for
// only when the account allows them; plain pages stay untouched, and cost
// nothing, until used. Both come zeroed, aligned to their page.
void *allocateCacheMemory(size_t bytes) {
    if (largePagesOffered()) {
        const size_t page = GetLargePageMinimum();
        const size_t rounded = (bytes + page - 1) / page * page;
        void *block = VirtualAlloc(nullptr, rounded, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE);
        if (block) return block; // otherwise, as without them
    }
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void releaseCacheMemory(void *block, size_t) {
    if (block) VirtualFree(block, 0, MEM_RELEASE);
}

// Large pages are there from the start; plain ones cost a small page's
// zeroing at their first write, which needs no head start.
bool prefaultCacheMemory(void *, size_t, size_t) { return false; }

void yieldToEveryThread() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE); }
