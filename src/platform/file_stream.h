// A stream over a file of an environment (the system's unless given).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/streams.h"
#include "platform/environment.h"

namespace platform {

enum class FileMode { Create, OpenRead, OpenWrite, OpenReadWrite };

// A file as a stream. Create replaces an existing file; the name is 8-bit
// (Windows-1252) text. Failing to open raises base::EStreamError with the
// run-time's texts ("Cannot create file ..."/"Cannot open file ...") and
// the system's text for the cause. Transfers are buffered: a write the disk
// refuses may surface only when the buffer is written out, so a written file
// is finished with Close, which raises "Stream write error" for every write
// that did not reach the file.
class TFileStream : public base::TStream {
public:
    TFileStream(const std::string& fileName, FileMode mode, Environment& environment = SystemEnvironment());
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, base::SeekOrigin origin) override;
    void SetSize(std::int64_t size) override;
    std::int64_t Size() override;

    // Writes out what is buffered and closes the file; raises
    // base::EStreamError when a write or the close failed. Closing again
    // does nothing, and nothing else may be called after it; the destructor
    // closes without raising.
    void Close();

    const std::string& FileName() const { return fileName_; }
    // The Windows error number of the failed open (0 when none).
    std::uint32_t LastError() const { return lastError_; }

private:
    // Writes out the buffered writes; false when the file refused them.
    bool WriteBuffered();
    void WriteOut();  // WriteBuffered, raising the write error
    std::int64_t FillAndRead(char* to, std::int64_t count);

    std::string fileName_;
    std::unique_ptr<File> file_;
    std::uint32_t lastError_ = 0;
    std::int64_t position_ = 0;
    // One buffer for reading or writing: the bytes at bufferStart_.
    std::vector<char> buffer_;
    std::int64_t bufferStart_ = 0;
    bool buffered_ = false;  // buffer_ holds bytes read or written
    bool writing_ = false;   // those bytes are writes not yet in the file
    bool writeFailed_ = false;
};

// Reads a whole file into the memory stream, which is left at its start.
void LoadFromFile(base::TMemoryStream& stream, const std::string& fileName,
                  Environment& environment = SystemEnvironment());

}  // namespace platform
