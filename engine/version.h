// The engine's version, as the banner and the protocol's engine name show
// it. CMakeLists.txt takes the project version (its leading number) from
// this line.
#pragma once

#define MURTLEX_VERSION "0.42b"
