// The public headers compiled as C++ (the C check, included as it stands).
#include "headers.c"
