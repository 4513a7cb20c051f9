/*
 * Downloads one URL into a file through TNetHTTP with fixed time-outs, an optional proxy and
 * read-direction progress callbacks. The body goes to a temporary file named after the target plus
 * .download, renamed onto the target only when the result counts as stored and deleted otherwise,
 * exceptions included. Also builds the status-code list handed to Retrieve and percent-encodes
 * text.
 */
#include "http/package_download.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "base/cp1252.h"
#include "base/exception.h"
#include "base/streams.h"
#include "http/http_client.h"

namespace http {
namespace {

// Covers the informational, success and redirect codes plus a set of client and server error
// codes; the list goes to Retrieve unchanged.
std::vector<std::int16_t> MakeIgnoredStatusCodes() {
    std::vector<std::int16_t> codes = {100, 101, 102};
    auto range = [&codes](int first, int last) {
        for (int code = first; code <= last; ++code) codes.push_back(static_cast<std::int16_t>(code));
    };
    range(200, 208);
    codes.push_back(226);
    range(300, 308);
    range(400, 418);
    codes.push_back(420);
    range(422, 426);
    for (int code : {428, 429, 431, 444, 449, 450, 451, 499}) codes.push_back(static_cast<std::int16_t>(code));
    range(500, 511);
    codes.push_back(598);
    codes.push_back(599);
    return codes;
}

std::filesystem::path NativePath(const std::string& fileName) {
    // File names arrive as Windows-1252 text and are converted to UTF-8 before use as a path.
    return std::filesystem::path(base::Cp1252ToUtf8(fileName));
}

// A file being downloaded: removed again unless it was kept.
class PartialFile {
public:
    explicit PartialFile(std::string name) : name_(std::move(name)) {}
    ~PartialFile() {
        // The stream is released first so the file is closed when it is deleted; removal errors
        // are swallowed, since this runs in a destructor.
        stream_.reset();
        if (!kept_) {
            std::error_code ignored;
            std::filesystem::remove(NativePath(name_), ignored);
        }
    }
    base::TFileStream& Open() {
        stream_ = std::make_unique<base::TFileStream>(name_, base::FileMode::Create);
        return *stream_;
    }
    // Closes the file and renames it to its final name; a file whose last
    // writes or close failed is incomplete and stays temporary (and removed).
    void KeepAs(const std::string& finalName) {
        stream_->Close();
        stream_.reset();
        std::error_code error;
        std::filesystem::rename(NativePath(name_), NativePath(finalName), error);
        // On a failed rename kept_ stays false, so the destructor still removes the temporary
        // file.
        if (error) throw base::EInOutError(5);
        kept_ = true;
    }

private:
    std::string name_;
    std::unique_ptr<base::TFileStream> stream_;
    bool kept_ = false;
};

}  // namespace

const std::vector<std::int16_t>& IgnoredStatusCodes() {
    // Built once on first use; the initialisation of a static local is thread-safe.
    static const std::vector<std::int16_t> codes = MakeIgnoredStatusCodes();
    return codes;
}

DownloadResult DownloadFile(const std::string& url, const std::string& fileName, const DownloadOptions& options) {
    TNetHTTP client;
    client.SetReadTimeout(kDownloadTimeoutMs);
    client.SetConnectTimeout(kDownloadTimeoutMs);
    client.Request().UserAgent = kInstallerUserAgent;
    if (!options.ProxyHost.empty()) {
        client.ProxyParams.SetProxyServer(options.ProxyHost);
        client.ProxyParams.SetProxyPort(options.ProxyPort);
    }
    if (options.OnBegin)
        client.OnWorkBegin = [&options](TNetComponent*, TWorkMode mode, std::int64_t size) {
            if (mode == TWorkMode::wmRead) options.OnBegin(size);
        };
    if (options.OnProgress)
        client.OnWork = [&options](TNetComponent*, TWorkMode mode, std::int64_t received) {
            if (mode == TWorkMode::wmRead) options.OnProgress(received);
        };
    if (options.OnEnd)
        client.OnWorkEnd = [&options](TNetComponent*, TWorkMode mode) {
            if (mode == TWorkMode::wmRead) options.OnEnd();
        };
    if (options.OnWaiting) client.OnWaiting = [&options](TNetComponent*) { options.OnWaiting(); };

    // Constructed before the download, so an exception from Retrieve unwinds through its
    // destructor and deletes the partial file.
    PartialFile partial(fileName + ".download");
    base::TFileStream& stream = partial.Open();
    client.Retrieve(url, &stream, IgnoredStatusCodes());
    DownloadResult result;
    result.StatusCode = client.StatusCode();
    // The size is read from the stream before KeepAs closes it.
    result.Size = stream.Size();
    if (result.Stored()) partial.KeepAs(fileName);
    return result;
}

std::string PercentEncode(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // The RFC 3986 unreserved characters pass through; every other byte becomes %XX in
        // upper-case hex, e.g. a space gives %20 and byte 0xE9 gives %E9.
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace http
