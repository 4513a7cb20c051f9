// Compiled for a 32-bit target: the static assertions of the shared header
// then check the library's published byte layouts.
#include "archive/zip_call.h"

static_assert(sizeof(void*) == 4, "compile this file for a 32-bit target");
