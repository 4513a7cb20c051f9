/*
 * Streams a file of an Environment through one buffer, which holds either bytes read ahead or
 * writes not yet in the file, as writing_ tells. position_ is kept apart from the file, which is
 * reached only by offset through ReadAt and WriteAt. A read, a SetSize, or a write that cannot be
 * appended first writes out the pending writes. Close then reports any write the file refused; the
 * destructor drops that report silently.
 */
#include "platform/file_stream.h"

#include <algorithm>
#include <cstring>

#include "base/exception.h"
#include "platform/os_error.h"

namespace platform {
namespace {

// Reads and writes of fewer bytes than this go through the buffer; larger ones go straight to the
// file.
constexpr std::int64_t kBufferSize = 1 << 16;

[[noreturn]] void FailWrite() { throw base::EStreamError("Stream write error"); }

}  // namespace

TFileStream::TFileStream(const std::string& fileName, FileMode mode, Environment& environment) : fileName_(fileName) {
    std::uint32_t error = 0;
    switch (mode) {
    case FileMode::Create: error = environment.Create(fileName, false, file_); break;
    case FileMode::OpenRead: error = environment.Open(fileName, false, false, file_); break;
    case FileMode::OpenWrite:
    case FileMode::OpenReadWrite:
        error = environment.Open(fileName, true, false, file_);
        // The write modes pass true where OpenRead passes false. A file that still opens read-only
        // is refused with ERROR_ACCESS_DENIED, so the stream never buffers writes it cannot place.
        if (error == 0 && file_->ReadOnly()) error = ERROR_ACCESS_DENIED;
        break;
    }
    if (error == 0) return;
    // file_ is released here because the destructor does not run for a constructor that throws.
    file_.reset();
    lastError_ = error;
    const std::string reason = SystemErrorMessage(static_cast<int>(error));
    if (mode == FileMode::Create) throw base::EStreamError("Cannot create file \"" + fileName + "\". " + reason);
    throw base::EStreamError("Cannot open file \"" + fileName + "\". " + reason);
}

TFileStream::~TFileStream() {
    // A failed write-out is not reported here, since a destructor must not raise; only Close
    // reports it.
    if (file_) WriteBuffered();
}

void TFileStream::Close() {
    if (!file_) return;
    // writeFailed_ also covers a write that Write already raised for, so Close raises for it
    // again.
    const bool written = WriteBuffered() && !writeFailed_;
    file_.reset();
    if (!written) FailWrite();
}

bool TFileStream::WriteBuffered() {
    if (!writing_) return true;
    const auto size = static_cast<std::int64_t>(buffer_.size());
    // The buffer goes to bufferStart_, not to position_, because Seek may have moved position_
    // since the writes were buffered.
    const std::int64_t done = file_->WriteAt(static_cast<std::uint64_t>(bufferStart_), buffer_.data(), buffer_.size());
    // The buffer is emptied even when the write failed, so the lost bytes are never retried; only
    // writeFailed_ remembers them.
    buffer_.clear();
    buffered_ = writing_ = false;
    if (done == size) return true;
    writeFailed_ = true;
    return false;
}

void TFileStream::WriteOut() {
    if (!WriteBuffered()) FailWrite();
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    // Pending writes reach the file first, so the read sees them and the buffer is free for
    // read-ahead.
    WriteOut();
    char* to = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const std::int64_t bufferEnd = bufferStart_ + static_cast<std::int64_t>(buffer_.size());
        // Bytes already read ahead serve the read while position_ lies inside them. For example,
        // after a fill of 65536 bytes at 0, a read of 100 bytes at 65500 copies 36 bytes here,
        // then refills at 65536 for the rest.
        if (buffered_ && position_ >= bufferStart_ && position_ < bufferEnd) {
            const std::int64_t n = std::min(count - done, bufferEnd - position_);
            std::memcpy(to + done, buffer_.data() + (position_ - bufferStart_), static_cast<std::size_t>(n));
            position_ += n;
            done += n;
            continue;
        }
        const std::int64_t wanted = count - done;
        // A single ReadAt serves the rest, and the loop ends even on a short count, so the caller
        // gets fewer bytes instead of a retry.
        if (wanted >= kBufferSize) {
            // Large reads go straight into the caller's buffer.
            const std::int64_t n =
                file_->ReadAt(static_cast<std::uint64_t>(position_), to + done, static_cast<std::size_t>(wanted));
            if (n > 0) {
                position_ += n;
                done += n;
            }
            break;
        }
        buffer_.resize(static_cast<std::size_t>(kBufferSize));
        const std::int64_t n = file_->ReadAt(static_cast<std::uint64_t>(position_), buffer_.data(), buffer_.size());
        // Nothing left at position_ (end of file or an error) ends the read with what was copied
        // so far.
        if (n <= 0) {
            buffer_.clear();
            buffered_ = false;
            break;
        }
        // The buffer shrinks to what was read, so bufferEnd marks the last byte that really
        // exists.
        buffer_.resize(static_cast<std::size_t>(n));
        bufferStart_ = position_;
        buffered_ = true;
    }
    return done;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    const char* from = static_cast<const char*>(buffer);
    // Dropping the read-ahead keeps a later read from serving old contents in place of the bytes
    // written now.
    if (buffered_ && !writing_) {
        buffer_.clear();  // bytes read before are stale now
        buffered_ = false;
    }
    // Bytes are appended to the pending writes only when this write starts where they end and the
    // total still fits. For example, 60000 bytes pending plus 6000 more exceeds 65536, so the
    // pending writes are written out first.
    if (writing_ && position_ == bufferStart_ + static_cast<std::int64_t>(buffer_.size()) &&
        static_cast<std::int64_t>(buffer_.size()) + count <= kBufferSize) {
        buffer_.insert(buffer_.end(), from, from + count);
        position_ += count;
        return count;
    }
    WriteOut();
    // A write of a whole buffer or more skips the buffer, and only after the earlier writes are
    // out, so file order is kept.
    if (count >= kBufferSize) {
        // A short write is a refused write, not a partial success to go on from.
        if (file_->WriteAt(static_cast<std::uint64_t>(position_), from, static_cast<std::size_t>(count)) != count) {
            writeFailed_ = true;
            FailWrite();
        }
    } else {
        buffer_.assign(from, from + count);
        bufferStart_ = position_;
        buffered_ = writing_ = true;
    }
    position_ += count;
    return count;
}

std::int64_t TFileStream::Size() {
    const std::int64_t size = file_->Size();
    // Pending writes may reach past the file's current end, so they count toward the size.
    if (!writing_) return std::max<std::int64_t>(size, 0);
    return std::max(size, bufferStart_ + static_cast<std::int64_t>(buffer_.size()));
}

std::int64_t TFileStream::Seek(std::int64_t offset, base::SeekOrigin origin) {
    const std::int64_t target = origin == base::SeekOrigin::Beginning ? offset
                              : origin == base::SeekOrigin::Current   ? position_ + offset
                                                                      : Size() + offset;
    // A position before the start of the file is refused and changes nothing.
    if (target >= 0) position_ = target;
    return position_;
}

void TFileStream::SetSize(std::int64_t size) {
    WriteOut();
    // Buffered bytes may lie past the new end, so the buffer is dropped once the writes are out.
    buffer_.clear();
    buffered_ = false;
    if (size < 0 || !file_->SetSize(static_cast<std::uint64_t>(size))) FailWrite();
    // A position past the new end is pulled back to it: shrinking from 100 to 40 with position_ at
    // 70 leaves position_ at 40.
    position_ = std::min(position_, size);
}

void LoadFromFile(base::TMemoryStream& stream, const std::string& fileName, Environment& environment) {
    // The file is opened read-only and closes at scope end; nothing was written, so nothing can
    // fail there.
    TFileStream file(fileName, FileMode::OpenRead, environment);
    stream.Clear();
    stream.CopyFrom(file, 0);
    stream.SetPosition(0);
}

}  // namespace platform
