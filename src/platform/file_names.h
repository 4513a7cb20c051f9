// Names of files the product wrote on Windows, where names ignore letter case:
// the system environment's name rules (platform/environment.h) for callers
// that need nothing else of it.
#pragma once

#include <string>

namespace platform {

// The path of an existing file or directory: an exact match wins, else an
// existing entry whose name differs only in the letter case of "a" to "z"
// (each component of the path is resolved that way). When nothing exists,
// the path is returned as given, so that new files get the caller's spelling.
// Paths are 8-bit (Windows-1252) text.
std::string ResolveFileName(const std::string& path);

// The name to create a file under: an existing file or directory whose name
// differs only in letter case is used, so that it is replaced as it would
// be on Windows; otherwise the given spelling, below the existing directory.
std::string ResolveNameForCreate(const std::string& path);

bool FileExists(const std::string& path);       // a file, after resolving
bool DirectoryExists(const std::string& path);  // a directory, after resolving
// Creates the directory and every missing parent; true when it exists afterwards.
bool ForceDirectories(const std::string& path);
bool DeleteFile(const std::string& path);

}  // namespace platform
