// libFuzzer entry for the usermove target (see fuzz_targets.h).
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The engine's replies would drown the fuzzer's own report.
    return freopen("/dev/null", "w", stdout) != nullptr ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return fuzzing::fuzzUserMove(data, size); }
