// The end of the run when a consistency check of the board fails: the C
// library's own assertion diagnostic, with the condition's text as given
// (readers of the message know these texts however the check is spelt),
// then abort.
#pragma once

#include <cassert>
#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void failCheck(const char *text, const char *file, unsigned line, const char *function) {
#if defined(__GLIBC__)
    __assert_fail(text, file, line, function);
#elif defined(_WIN32)
    (void)function;
    _assert(text, file, line);
    std::abort();
#elif defined(__APPLE__)
    __assert_rtn(function, file, static_cast<int>(line), text);
#else
    // glibc's wording, where the library has no call that takes the text.
    std::fprintf(stderr, "%s:%u: %s: Assertion `%s' failed.\n", file, line, function, text);
    std::abort();
#endif
}
