/*
 * Implements an in-memory stream whose stored data never grows past limit_ bytes, while each write
 * still reports every byte as taken. Read, Write and Seek share one position, which may move
 * beyond both the stored data and the limit.
 */
#include "http/bounded_stream.h"

#include <algorithm>
#include <cstring>

namespace http {

std::int64_t TBoundedStringStream::Read(void* buffer, std::int64_t count) {
    // Gives the bytes between the position and the stored end, capped by count; a position past
    // the end or a negative count gives 0.
    const std::int64_t n = std::clamp<std::int64_t>(Size() - position_, 0, std::max<std::int64_t>(count, 0));
    if (n > 0) std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

std::int64_t TBoundedStringStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    const std::int64_t keep = std::clamp<std::int64_t>(limit_ - position_, 0, count);
    if (keep > 0) {
        if (position_ + keep > Size()) data_.resize(static_cast<std::size_t>(position_ + keep));
        std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(keep));
    }
    // The position advances by the full count, dropped bytes included, so Seek(0, Current) reports
    // every byte written.
    position_ += count;
    return count;
}

std::int64_t TBoundedStringStream::Seek(std::int64_t offset, base::SeekOrigin origin) {
    std::int64_t base = 0;
    if (origin == base::SeekOrigin::Current) base = position_;
    else if (origin == base::SeekOrigin::End) base = Size();
    // Seeking before the start stops at 0.
    position_ = std::max<std::int64_t>(0, base + offset);
    return position_;
}

void TBoundedStringStream::SetSize(std::int64_t size) {
    data_.resize(static_cast<std::size_t>(std::clamp<std::int64_t>(size, 0, limit_)));
    // The position is cut to the requested size, not to the stored one, so it may stay past data
    // cut by the limit.
    position_ = std::min(position_, std::max<std::int64_t>(size, 0));
}

}  // namespace http
