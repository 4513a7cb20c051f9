// Downloading one package file the way the installation run does: a fresh
// client with 10-second time-outs and the installer's user agent, the
// status codes that are returned rather than raised, and a target file that
// is replaced only by a complete, successful download.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace http {

// The 69 status codes for which the client returns instead of raising.
const std::vector<std::int16_t>& IgnoredStatusCodes();

inline constexpr const char* kInstallerUserAgent = "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)";
inline constexpr int kDownloadTimeoutMs = 10000;
// The only status with which the update server delivers a file.
inline constexpr int kDownloadAccepted = 202;

struct DownloadOptions {
    std::string ProxyHost;  // empty: connect directly
    int ProxyPort = 0;
    // Progress of the body: its announced size (0 when unknown), then the
    // bytes received so far; called on the calling thread.
    std::function<void(std::int64_t size)> OnBegin;
    std::function<void(std::int64_t received)> OnProgress;
    std::function<void()> OnEnd;
    // Called at short intervals while the download waits for the server.
    std::function<void()> OnWaiting;
};

struct DownloadResult {
    int StatusCode = 0;
    std::int64_t Size = 0;  // bytes of the body received
    // True when the file now holds the download: status 202 and a body.
    bool Stored() const { return StatusCode == kDownloadAccepted && Size > 0; }
};

// Downloads url into a temporary file beside fileName and renames it over
// fileName only when the result is stored; otherwise the temporary file is
// removed and fileName is left as it was. Connection, time-out and protocol
// failures raise the client's exceptions (after the same clean-up).
DownloadResult DownloadFile(const std::string& url, const std::string& fileName, const DownloadOptions& options = {});

// Percent-encodes text for a query value: every byte except the unreserved
// characters A-Z a-z 0-9 - . _ ~ becomes "%" and two upper-case hex digits.
std::string PercentEncode(const std::string& text);

}  // namespace http
