// A program's 8-bit (Windows-1252) path in the system's form, and back: for
// paths handed to libraries that open files themselves. Kept apart from the
// environment so that a library unloaded at run time can use it without
// taking the process-wide environment along.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

std::filesystem::path NativePath(const std::string& path);
std::string ProgramPath(const std::filesystem::path& path);

}  // namespace platform
