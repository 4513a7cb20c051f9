// How the installation run fetches one package from the update server: a
// fresh client with 10-second time-outs and the installer's user agent, the
// status codes that are returned rather than raised, and a target file that
// is replaced only by a 202 reply with a body. The wizard and net-get share
// it, so that net-get downloads exactly as the wizard does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace download_policy {

// The 69 status codes for which the client returns instead of raising.
const std::vector<std::int16_t>& IgnoredStatusCodes();

inline constexpr const char* kInstallerUserAgent = "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)";
inline constexpr int kDownloadTimeoutMs = 10000;
// The only status with which the update server delivers a file.
inline constexpr int kDownloadAccepted = 202;

// Whether a reply delivers a package: status 202 and a body.
inline bool DeliversPackage(int statusCode, std::int64_t size) {
    return statusCode == kDownloadAccepted && size > 0;
}

struct DownloadOptions {
    std::string ProxyHost;  // empty: connect directly
    int ProxyPort = 0;
    // The read and connect time-outs in milliseconds.
    int TimeoutMs = kDownloadTimeoutMs;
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
    // True when the file now holds the download.
    bool Stored() const { return DeliversPackage(StatusCode, Size); }
};

// Downloads url into fileName, which is replaced only when the result is
// stored and is otherwise left as it was; no temporary file stays behind.
// Connection, time-out, protocol and write failures raise the client's
// exceptions (after the same clean-up).
DownloadResult DownloadFile(const std::string& url, const std::string& fileName, const DownloadOptions& options = {});

}  // namespace download_policy
