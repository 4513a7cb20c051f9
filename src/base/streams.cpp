#include "base/streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/cp1252.h"
#include "base/exception.h"

namespace base {

std::int64_t TStream::Size() {
    const std::int64_t here = Seek(0, SeekOrigin::Current);
    const std::int64_t end = Seek(0, SeekOrigin::End);
    Seek(here, SeekOrigin::Beginning);
    return end;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
    if (count != 0 && Read(buffer, count) != count) throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EStreamError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 16)) + 1);
    std::int64_t left = count;
    while (left > 0) {
        const std::int64_t n = std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size()));
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        left -= n;
    }
    return count;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, FileMode::OpenRead);
    const std::int64_t size = file.Size();
    data_.resize(static_cast<std::size_t>(size));
    file.ReadBuffer(data_.data(), size);
    position_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
    TFileStream file(fileName, FileMode::Create);
    file.WriteBuffer(data_.data(), Size());
}

TFileStream::TFileStream(const std::string& fileName, FileMode mode) : fileName_(fileName) {
    const char* how = "rb";
    switch (mode) {
    case FileMode::Create: how = "w+b"; break;
    case FileMode::OpenRead: how = "rb"; break;
    case FileMode::OpenWrite: how = "r+b"; break;
    case FileMode::OpenReadWrite: how = "r+b"; break;
    }
    const std::string native = Cp1252ToUtf8(fileName);
    errno = 0;
    file_ = std::fopen(native.c_str(), how);
    if (!file_) {
        lastErrno_ = errno;
        const std::string reason = std::strerror(lastErrno_);
        if (mode == FileMode::Create)
            throw EStreamError("Cannot create file \"" + fileName + "\". " + reason);
        throw EStreamError("Cannot open file \"" + fileName + "\". " + reason);
    }
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
}

TFileStream::~TFileStream() {
    if (file_) std::fclose(file_);
}

void TFileStream::Close() {
    if (!file_) return;
    const bool failed = std::fflush(file_) != 0 || std::ferror(file_) != 0;
    const bool closeFailed = std::fclose(file_) != 0;
    file_ = nullptr;
    if (failed || closeFailed) throw EStreamError("Stream write error");
}

void TFileStream::FlushWrites() {
    if (lastWasWrite_ && std::fflush(file_) != 0) throw EStreamError("Stream write error");
    lastWasWrite_ = false;
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    FlushWrites();
    return static_cast<std::int64_t>(std::fread(buffer, 1, static_cast<std::size_t>(count), file_));
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    lastWasWrite_ = true;
    const std::size_t written = std::fwrite(buffer, 1, static_cast<std::size_t>(count), file_);
    // A short write is a refused write, not a partial success to go on from.
    if (written != static_cast<std::size_t>(count)) throw EStreamError("Stream write error");
    return count;
}

std::int64_t TFileStream::Seek(std::int64_t offset, SeekOrigin origin) {
    const int whence = origin == SeekOrigin::Beginning ? SEEK_SET
                     : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    if (!(origin == SeekOrigin::Current && offset == 0)) {
        FlushWrites();
        std::fseek(file_, static_cast<long>(offset), whence);
    }
    return static_cast<std::int64_t>(std::ftell(file_));
}

void TFileStream::SetSize(std::int64_t size) {
    const std::int64_t position = Position();
    FlushWrites();
    std::error_code ec;
    std::filesystem::resize_file(std::filesystem::path(Cp1252ToUtf8(fileName_)),
                                 static_cast<std::uintmax_t>(size), ec);
    if (ec) throw EStreamError("Stream write error");
    std::fseek(file_, static_cast<long>(std::min(position, size)), SEEK_SET);
}

}  // namespace base
