#include "http/file_download.h"

#include <memory>

#include "base/exception.h"
#include "http/http_client.h"
#include "platform/environment.h"
#include "platform/file_stream.h"

namespace http {
namespace {

// A file being downloaded: removed again unless it was kept.
class PartialFile {
public:
    explicit PartialFile(std::string name) : name_(std::move(name)) {}
    ~PartialFile() {
        stream_.reset();
        if (!kept_) platform::SystemEnvironment().Remove(name_);
    }
    platform::TFileStream& Open() {
        stream_ = std::make_unique<platform::TFileStream>(name_, platform::FileMode::Create);
        return *stream_;
    }
    // Closes the file and renames it to its final name; a file whose last
    // writes or close failed is incomplete and stays temporary (and removed).
    void KeepAs(const std::string& finalName) {
        stream_->Close();
        stream_.reset();
        if (platform::SystemEnvironment().Rename(name_, finalName) != 0) throw base::EInOutError(5);
        kept_ = true;
    }

private:
    std::string name_;
    std::unique_ptr<platform::TFileStream> stream_;
    bool kept_ = false;
};

}  // namespace

FileDownload DownloadToFile(TNetCustomHTTP& client, const std::string& url, const std::string& fileName,
                            const std::vector<std::int16_t>& acceptedCodes, const KeepDownload& keep) {
    PartialFile partial(fileName + ".download");
    platform::TFileStream& stream = partial.Open();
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
