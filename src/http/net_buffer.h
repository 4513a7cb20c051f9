// The input buffer of a connection: received bytes waiting to be read.
// It avoids copies: an empty buffer adopts a received array whole, consumed
// bytes only advance the head, and the held bytes are moved to the front only
// once the head has passed the growth reserve.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/streams.h"

namespace http {

class TNetBuffer {
public:
    static constexpr std::int64_t GrowthReserve = 2048;
    static constexpr std::int64_t MaxSize = 2147483647;

    TNetBuffer() = default;
    explicit TNetBuffer(std::function<void(std::int64_t)> onRemoved) : onRemoved_(std::move(onRemoved)) {}

    std::int64_t Size() const { return size_; }
    const std::uint8_t* Data() const { return bytes_.data() + head_; }

    // Appends; an empty buffer takes the array over without copying.
    void Append(std::vector<std::uint8_t>&& bytes);
    void Append(const void* data, std::int64_t count);

    // Takes n bytes from the front (-1: all of them).
    std::string ExtractString(std::int64_t n = -1);
    void ExtractBytes(std::vector<std::uint8_t>& into, std::int64_t n, bool append);
    void ExtractToStream(base::TStream& stream, std::int64_t n = -1);
    // Drops n bytes from the front and reports the removal.
    void Remove(std::int64_t n);

    // Offset of pattern at or after start, -1 when it is not there.
    std::int64_t IndexOf(const std::string& pattern, std::int64_t start = 0) const;

    void Clear();

private:
    void CheckTake(std::int64_t& n) const;
    void Compact();

    std::vector<std::uint8_t> bytes_;
    std::int64_t head_ = 0;
    std::int64_t size_ = 0;
    std::function<void(std::int64_t)> onRemoved_;
};

}  // namespace http
