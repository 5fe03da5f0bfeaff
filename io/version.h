// The engine's version, as the banner and the protocol's engine name show
// it. CMakeLists.txt takes the project version (its leading number) from
// this line.
#pragma once

#define MURTLEX_VERSION "0.42b"

// The name the protocol modes announce (feature myname).
constexpr const char ENGINE_NAME[] = "murtlex v" MURTLEX_VERSION;
