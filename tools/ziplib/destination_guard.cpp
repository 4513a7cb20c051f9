/*
 * Decides where archive entries may be written. SafeSegments cleans an entry name into relative
 * path segments. DestinationGuard resolves the destination once, then creates or checks each
 * directory below it and refuses any whose real location lies outside.
 */
#include "destination_guard.h"

#include <system_error>

#include "platform/native_path.h"

namespace fs = std::filesystem;

namespace ziplib {
namespace {

// A path in a message to the caller, whose texts are Windows-1252.
std::string Shown(const fs::path& path) { return platform::ProgramPath(path); }

}  // namespace

// The bytes are taken as UTF-8 whatever the system's narrow encoding is, and Utf8FromPath hands
// them back the same way.
fs::path PathFromUtf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string Utf8FromPath(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::optional<std::vector<std::string>> SafeSegments(const std::string& name) {
    // Rooted names and drive-letter names such as "C:x" are refused outright.
    if (name.empty() || name[0] == '/' || name[0] == '\\') return std::nullopt;
    if (name.size() >= 2 && name[1] == ':') return std::nullopt;  // drive letter
    std::vector<std::string> segments;
    std::string current;
    auto flush = [&]() -> bool {
        // A ".." segment refuses the whole name. "./x//y" gives x and y, while "./" leaves no
        // segments and is refused too.
        if (current == "..") return false;
        if (!current.empty() && current != ".") segments.push_back(current);
        current.clear();
        return true;
    };
    for (char c : name) {
        if (c == '/' || c == '\\') {
            if (!flush()) return std::nullopt;
        } else if (c == '\0') {
            return std::nullopt;
        } else {
            current.push_back(c);
        }
    }
    if (!flush() || segments.empty()) return std::nullopt;
    return segments;
}

DestinationGuard::DestinationGuard(const std::string& destination) {
    std::error_code ec;
    // Any failure leaves root_ empty, which Valid reports as unusable.
    const fs::path given = destination.empty() ? fs::current_path(ec) : PathFromUtf8(destination);
    if (ec) return;
    // canonical resolves links, so root_ is the real directory that Inside compares against.
    fs::path resolved = fs::canonical(given, ec);
    if (!ec && fs::is_directory(resolved, ec)) root_ = resolved;
}

bool DestinationGuard::Inside(const fs::path& resolved) const {
    const auto& root = root_.native();
    const auto& path = resolved.native();
    if (path == root) return true;
    // The appended separator keeps a sibling such as /data/outbox from passing as inside
    // /data/out.
    auto prefix = root;
    if (prefix.back() != fs::path::preferred_separator) prefix += fs::path::preferred_separator;
    return path.compare(0, prefix.size(), prefix) == 0;
}

std::optional<fs::path> DestinationGuard::PrepareDirectory(const std::vector<std::string>& segments,
                                                           std::string& why) const {
    fs::path current = root_;
    for (const std::string& segment : segments) {
        const fs::path next = current / PathFromUtf8(segment);
        std::error_code ec;
        // symlink_status does not follow a link, so a link at this name counts as existing and
        // must pass canonical and Inside below.
        const fs::file_status status = fs::symlink_status(next, ec);
        if (status.type() == fs::file_type::not_found) {
            if (!fs::create_directory(next, ec) && ec) {
                why = "cannot create directory " + Shown(next) + ": " + ec.message();
                return std::nullopt;
            }
            // A directory just made here lies inside the already resolved current one, so it is
            // not resolved again.
            current = next;
            continue;
        }
        const fs::path resolved = fs::canonical(next, ec);
        if (ec || !Inside(resolved)) {
            why = Shown(next) + " leads outside the destination";
            return std::nullopt;
        }
        if (!fs::is_directory(resolved, ec)) {
            why = Shown(next) + " is not a directory";
            return std::nullopt;
        }
        current = resolved;
    }
    return current;
}

}  // namespace ziplib
