/*
 * Each function passes the path to the matching member of the system environment, so these free
 * functions follow whatever name rules that environment applies. ForceDirectories maps to
 * MakeDirectories and DeleteFile to Remove.
 */
#include "platform/file_names.h"

#include "platform/environment.h"

namespace platform {

std::string ResolveFileName(const std::string& path) { return SystemEnvironment().ResolveName(path); }
std::string ResolveNameForCreate(const std::string& path) { return SystemEnvironment().ResolveNameForCreate(path); }
bool FileExists(const std::string& path) { return SystemEnvironment().FileExists(path); }
bool DirectoryExists(const std::string& path) { return SystemEnvironment().DirectoryExists(path); }
bool ForceDirectories(const std::string& path) { return SystemEnvironment().MakeDirectories(path); }
bool DeleteFile(const std::string& path) { return SystemEnvironment().Remove(path); }

}  // namespace platform
