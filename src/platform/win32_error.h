// The system's own text for a Windows error code (Windows build only).
#pragma once

#include <string>

namespace platform {

// The message the system gives for the code, without its line end.
std::string SystemErrorText(unsigned long code);

}  // namespace platform
