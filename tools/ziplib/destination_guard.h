// Keeps every extracted entry inside the destination directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ziplib {

// Paths are handed in and out as UTF-8 text on every system.
std::filesystem::path PathFromUtf8(const std::string& text);
std::string Utf8FromPath(const std::filesystem::path& path);

// The path segments of an entry name that may be written below the
// destination: nothing for an absolute name, a drive letter or a ".."
// segment ("\" counts as a separator too). "." and empty segments are dropped.
std::optional<std::vector<std::string>> SafeSegments(const std::string& name);

class DestinationGuard {
public:
    // destination: the directory to write into (a UTF-8 path); empty means
    // the current one.
    explicit DestinationGuard(const std::string& destination);

    bool Valid() const { return !root_.empty(); }
    const std::filesystem::path& Root() const { return root_; }

    // Creates the directories below the destination and returns the resolved
    // last one. Refuses (nothing, with the reason) when an existing link or
    // directory along the way resolves to a place outside the destination, or
    // when a file stands where a directory is needed.
    std::optional<std::filesystem::path> PrepareDirectory(const std::vector<std::string>& segments,
                                                          std::string& why) const;

private:
    bool Inside(const std::filesystem::path& resolved) const;
    std::filesystem::path root_;
};

}  // namespace ziplib
