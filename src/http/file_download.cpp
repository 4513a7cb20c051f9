#include "http/file_download.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "base/cp1252.h"
#include "base/exception.h"
#include "base/streams.h"
#include "http/http_client.h"

namespace http {
namespace {

std::filesystem::path NativePath(const std::string& fileName) {
    return std::filesystem::path(base::Cp1252ToUtf8(fileName));
}

// A file being downloaded: removed again unless it was kept.
class PartialFile {
public:
    explicit PartialFile(std::string name) : name_(std::move(name)) {}
    ~PartialFile() {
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
        if (error) throw base::EInOutError(5);
        kept_ = true;
    }

private:
    std::string name_;
    std::unique_ptr<base::TFileStream> stream_;
    bool kept_ = false;
};

}  // namespace

FileDownload DownloadToFile(TNetCustomHTTP& client, const std::string& url, const std::string& fileName,
                            const std::vector<std::int16_t>& acceptedCodes, const KeepDownload& keep) {
    PartialFile partial(fileName + ".download");
    base::TFileStream& stream = partial.Open();
    client.Retrieve(url, &stream, acceptedCodes);
    FileDownload result;
    result.StatusCode = client.StatusCode();
    result.Size = stream.Size();
    if (keep(result.StatusCode, result.Size)) {
        partial.KeepAs(fileName);
        result.Kept = true;
    }
    return result;
}

}  // namespace http
