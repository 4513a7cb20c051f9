// Byte streams with position, size and set-size: memory and strings here,
// files in platform/file_stream.h.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace base {

enum class SeekOrigin { Beginning, Current, End };

class TStream {
public:
    virtual ~TStream() = default;

    // Read and Write move up to count bytes and return how many moved.
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;
    virtual void SetSize(std::int64_t size) = 0;

    // The position is obtained from a zero-length seek relative to the current position.
    std::int64_t Position() { return Seek(0, SeekOrigin::Current); }
    void SetPosition(std::int64_t position) { Seek(position, SeekOrigin::Beginning); }
    virtual std::int64_t Size();

    // Whole-buffer transfers; a short transfer raises EStreamError.
    void ReadBuffer(void* buffer, std::int64_t count);
    void WriteBuffer(const void* buffer, std::int64_t count);
    void WriteString(const std::string& s) { WriteBuffer(s.data(), static_cast<std::int64_t>(s.size())); }
    // Copies count bytes from source (all of it from its start when count is 0).
    std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

// A stream over a growable byte container held in memory.
template <class Container>
class TBufferStream : public TStream {
public:
    TBufferStream() = default;
    explicit TBufferStream(Container data) : data_(std::move(data)) {}

    // Copies at most the bytes between the position and the end; at or past the end, or for a
    // non-positive count, it returns 0 and moves nothing.
    std::int64_t Read(void* buffer, std::int64_t count) override {
        const std::int64_t size = Size();
        if (count <= 0 || position_ >= size) return 0;
        const std::int64_t n = count < size - position_ ? count : size - position_;
        std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
        position_ += n;
        return n;
    }
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        if (count <= 0) return 0;
        // Writing past the end grows the container. resize value-initialises the new elements, so
        // a gap left by seeking beyond the end reads back as zero bytes.
        if (position_ + count > Size()) data_.resize(static_cast<std::size_t>(position_ + count));
        std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
        position_ += count;
        return count;
    }
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override {
        const std::int64_t target = origin == SeekOrigin::Beginning ? offset
                                  : origin == SeekOrigin::Current   ? position_ + offset
                                                                    : Size() + offset;
        // A target before the start clamps to 0. A target beyond the end is kept, and only a later
        // Write makes the data reach it.
        position_ = target < 0 ? 0 : target;
        return position_;
    }
    void SetSize(std::int64_t size) override {
        // A negative size becomes 0. A position beyond the new end is pulled back to it, so Read
        // returns 0 afterwards.
        if (size < 0) size = 0;
        data_.resize(static_cast<std::size_t>(size));
        if (position_ > size) position_ = size;
    }
    // Overrides the seeking version in TStream with the container's own size.
    std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }

protected:
    Container data_;
    std::int64_t position_ = 0;
};

class TMemoryStream : public TBufferStream<std::vector<std::uint8_t>> {
public:
    // The pointer refers into the vector and is invalidated when a Write or SetSize reallocates
    // it.
    const std::uint8_t* Memory() const { return data_.data(); }
    std::uint8_t* Memory() { return data_.data(); }
    // Empties the data and rewinds to the start.
    void Clear() { data_.clear(); position_ = 0; }
};

class TStringStream : public TBufferStream<std::string> {
public:
    using TBufferStream::TBufferStream;
    const std::string& DataString() const { return data_; }
};

}  // namespace base
