// libFuzzer entry for the CECP loop (see fuzz_cecp.h).
#include "fuzz_cecp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return fuzzing::fuzzCecp(data, size); }
