/*
 * Fetches one package with an HTTP client set up the same way each time: one time-out for
 * connecting and reading, the installer user agent, an optional proxy and the caller's callbacks.
 * DownloadFile hands the client to DownloadToFile with the fixed list of status codes that are
 * returned rather than raised, and with DeliversPackage as the test for a reply worth keeping.
 */
#include "download_policy/download_policy.h"

#include "http/file_download.h"
#include "http/http_client.h"

namespace download_policy {
namespace {

// Yields 69 codes: 3, then 9 from 200–208, 1, 9, 19 from 400–418, 1, 5, 8, 12 from 500–511 and 2.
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

// Reports the progress of reading the body (not of sending the request).
void ConnectProgress(http::TNetHTTP& client, const DownloadOptions& options) {
    using http::TNetComponent;
    using http::TWorkMode;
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
}

}  // namespace

const std::vector<std::int16_t>& IgnoredStatusCodes() {
    // Built once on the first call; later calls return the same vector.
    static const std::vector<std::int16_t> codes = MakeIgnoredStatusCodes();
    return codes;
}

DownloadResult DownloadFile(const std::string& url, const std::string& fileName, const DownloadOptions& options) {
    http::TNetHTTP client;
    client.SetReadTimeout(options.TimeoutMs);
    client.SetConnectTimeout(options.TimeoutMs);
    client.Request().UserAgent = kInstallerUserAgent;
    // The proxy port is applied only together with a non-empty host.
    if (!options.ProxyHost.empty()) {
        client.ProxyParams.SetProxyServer(options.ProxyHost);
        client.ProxyParams.SetProxyPort(options.ProxyPort);
    }
    ConnectProgress(client, options);
    const http::FileDownload download =
        http::DownloadToFile(client, url, fileName, IgnoredStatusCodes(), DeliversPackage);
    return DownloadResult{download.StatusCode, download.Size};
}

}  // namespace download_policy
