#include "inputsource.h"

// A pipe, a console and a redirected file each need their own way to peek
// on Windows; a reader thread serves all three alike.
std::unique_ptr<inputSource> openInput(int fd) { return openThreadedInput(fd); }
