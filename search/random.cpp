// The C library's generator behind the search's random seam.
#include <cstdlib>

#include "chessboard.h"

// constinit: the global board copies this during static initialisation.
constinit const searchRandom LIBC_RANDOM = {
    [](unsigned seed) { std::srand(seed); },
    [] { return std::rand(); },
};
