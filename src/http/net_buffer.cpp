/*
 * Keeps unread bytes as the window from head_ of length size_ inside bytes_, so consuming bytes
 * moves only the head. Appends slide the window to the front before growing, and extractions check
 * the count, copy out, then remove, which reports the count through onRemoved_.
 */
#include "http/net_buffer.h"

#include <algorithm>
#include <cstring>

#include "http/net_exceptions.h"

namespace http {

void TNetBuffer::Append(std::vector<std::uint8_t>&& bytes) {
    if (bytes.empty()) return;
    // Adoption applies only to an empty buffer whose new array fits MaxSize; otherwise the bytes
    // are copied, and the size check there raises.
    if (size_ == 0 && static_cast<std::int64_t>(bytes.size()) <= MaxSize) {
        bytes_ = std::move(bytes);
        head_ = 0;
        size_ = static_cast<std::int64_t>(bytes_.size());
        return;
    }
    Append(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TNetBuffer::Append(const void* data, std::int64_t count) {
    if (count <= 0) return;
    if (size_ + count > MaxSize) throw ENetTooMuchDataInBuffer();
    // Sliding the held bytes to offset 0 first keeps the resize from growing past bytes already
    // consumed.
    if (head_ > 0) {
        std::memmove(bytes_.data(), bytes_.data() + head_, static_cast<std::size_t>(size_));
        head_ = 0;
    }
    const auto needed = static_cast<std::size_t>(size_ + count);
    // Growth reserves 2048 bytes beyond the need, so that small appends that follow do not
    // reallocate each time.
    if (bytes_.capacity() < needed) bytes_.reserve(needed + GrowthReserve);
    bytes_.resize(needed);
    std::memcpy(bytes_.data() + size_, data, static_cast<std::size_t>(count));
    size_ += count;
}

void TNetBuffer::CheckTake(std::int64_t& n) const {
    // -1 means everything held; a count beyond the held bytes raises with both numbers in the
    // message, e.g. (10/4).
    if (n < 0) n = size_;
    if (n > size_)
        throw ENetNotEnoughDataInBuffer("Not enough data in buffer. (" + std::to_string(n) + "/" +
                                        std::to_string(size_) + ")");
}

std::string TNetBuffer::ExtractString(std::int64_t n) {
    CheckTake(n);
    std::string result(reinterpret_cast<const char*>(Data()), static_cast<std::size_t>(n));
    Remove(n);
    return result;
}

void TNetBuffer::ExtractBytes(std::vector<std::uint8_t>& into, std::int64_t n, bool append) {
    CheckTake(n);
    if (!append) into.clear();
    into.insert(into.end(), Data(), Data() + n);
    Remove(n);
}

void TNetBuffer::ExtractToStream(base::TStream& stream, std::int64_t n) {
    CheckTake(n);
    stream.WriteBuffer(Data(), n);
    Remove(n);
}

void TNetBuffer::Remove(std::int64_t n) {
    // Out-of-range counts are clamped, so a negative n removes nothing and no event fires.
    n = std::clamp<std::int64_t>(n, 0, size_);
    if (n == 0) return;
    if (n == size_) {
        Clear();
    } else {
        head_ += n;
        size_ -= n;
        // Compaction waits until more than 2048 consumed bytes sit before the head.
        if (head_ > GrowthReserve) Compact();
    }
    if (onRemoved_) onRemoved_(n);
}

void TNetBuffer::Compact() {
    // A vector much larger than the held bytes is swapped for one reserved to them plus the
    // reserve, e.g. capacity 40000 holding 100 becomes one reserved for 2148.
    if (static_cast<std::int64_t>(bytes_.capacity()) > size_ + GrowthReserve) {
        std::vector<std::uint8_t> held;
        held.reserve(static_cast<std::size_t>(size_ + GrowthReserve));
        held.assign(Data(), Data() + size_);
        bytes_.swap(held);
    } else {
        std::memmove(bytes_.data(), Data(), static_cast<std::size_t>(size_));
        bytes_.resize(static_cast<std::size_t>(size_));
    }
    head_ = 0;
}

std::int64_t TNetBuffer::IndexOf(const std::string& pattern, std::int64_t start) const {
    if (pattern.empty()) throw ENetException("Buffer terminator must be specified.");
    // An empty buffer accepts only start 0; a filled one needs start inside the held bytes.
    if (start < 0 || (start >= size_ && size_ > 0) || (size_ == 0 && start != 0))
        throw ENetException("Buffer start position is invalid.");
    if (size_ < static_cast<std::int64_t>(pattern.size())) return -1;
    const auto* begin = Data();
    const auto* end = begin + size_;
    const auto* found = std::search(begin + start, end, pattern.begin(), pattern.end());
    return found == end ? -1 : found - begin;
}

void TNetBuffer::Clear() {
    bytes_.clear();
    bytes_.shrink_to_fit();
    head_ = 0;
    size_ = 0;
}

}  // namespace http
