// Downloading into a file that appears only complete: the body goes to a
// temporary file beside the target, which replaces the target only when the
// caller keeps the reply and the file was closed without error. Otherwise
// the temporary file is removed and the target is left as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace http {

class TNetCustomHTTP;

struct FileDownload {
    int StatusCode = 0;
    std::int64_t Size = 0;  // bytes of the body received
    bool Kept = false;      // the target now holds the body
};

// Whether the reply that ended the request belongs in the target file.
using KeepDownload = std::function<bool(int statusCode, std::int64_t size)>;

// Retrieves url with client (set up by the caller) into fileName + ".download"
// and renames that over fileName when keep says so. A status code outside
// acceptedCodes, connection, time-out, protocol and write failures raise
// (after the same clean-up).
FileDownload DownloadToFile(TNetCustomHTTP& client, const std::string& url, const std::string& fileName,
                            const std::vector<std::int16_t>& acceptedCodes, const KeepDownload& keep);

}  // namespace http
