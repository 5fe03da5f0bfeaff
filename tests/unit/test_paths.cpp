// Points MURTLEX_BIN and MURTLEX_TOOL at this build's binaries unless the
// caller chose others.
#include <cstdlib>

namespace {
struct defaultPaths {
    defaultPaths() {
        setenv("MURTLEX_BIN", MURTLEX_BIN_DEFAULT, 0);
        setenv("MURTLEX_TOOL", MURTLEX_TOOL_DEFAULT, 0);
    }
};
const defaultPaths paths;
} // namespace
