// The generators behind the search's random seam.
#include <cstdlib>

#include "chessboard.h"
#include "enginerandom.h"

// constinit: the global board copies these during static initialisation.
constinit const searchRandom LIBC_RANDOM = {
    [](unsigned seed) { std::srand(seed); },
    [] { return std::rand(); },
};

constinit const searchRandom ENGINE_RANDOM = {engineRandom::seed, engineRandom::next};
