// A string stream that keeps at most a fixed number of bytes and quietly
// drops the rest, for bodies nobody keeps whole (refused, redirected and
// retried replies): a peer never decides how much memory we use.
#pragma once

#include <cstdint>
#include <string>

#include "base/streams.h"

namespace http {

class TBoundedStringStream : public base::TStream {
public:
    static constexpr std::int64_t DefaultLimit = 64 * 1024;

    explicit TBoundedStringStream(std::int64_t limit = DefaultLimit) : limit_(limit) {}

    std::int64_t Read(void* buffer, std::int64_t count) override;
    // Accepts every byte; only those below the limit are kept.
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, base::SeekOrigin origin) override;
    void SetSize(std::int64_t size) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }

    const std::string& DataString() const { return data_; }

private:
    std::int64_t limit_;
    std::string data_;
    std::int64_t position_ = 0;
};

}  // namespace http
