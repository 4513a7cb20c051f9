/*
 * Builds the generic stream operations on the four virtual primitives. Size works by seeking to
 * the end and back, whole-buffer transfers turn short counts into EStreamError, and CopyFrom moves
 * data between streams in bounded chunks.
 */
#include "base/streams.h"

#include <algorithm>
#include <cstring>

#include "base/exception.h"

namespace base {

std::int64_t TStream::Size() {
    // Remembers the current position so that measuring the size by seeking to the end leaves the
    // stream where it was.
    const std::int64_t here = Seek(0, SeekOrigin::Current);
    const std::int64_t end = Seek(0, SeekOrigin::End);
    Seek(here, SeekOrigin::Beginning);
    return end;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
    // A count of zero never calls Read.
    if (count != 0 && Read(buffer, count) != count) throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EStreamError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    // A count of 0 rewinds source and copies all of it; any other count is read from source's
    // current position.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 16)) + 1);
    std::int64_t left = count;
    while (left > 0) {
        const std::int64_t n = std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size()));
        // A short read throws here, and chunks already written to this stream stay written.
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        left -= n;
    }
    return count;
}

}  // namespace base
