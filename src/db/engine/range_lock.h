// A held byte-range lock of a table or lock file: released when the guard
// goes, on every way out of a scope, or earlier by Release.
#pragma once

#include <cstdint>

#include "db/engine/engine_file.h"

namespace db {

class TRangeLock {
public:
    TRangeLock() = default;  // holds nothing
    // Takes over a lock already placed through file. A failing release
    // raises unlockError for site (both must outlive the guard).
    TRangeLock(const TEngineFile& file, std::uint64_t offset, std::uint64_t length, std::uint16_t unlockError,
               const TableErrorSite& site)
        : file_(&file), offset_(offset), length_(length), unlockError_(unlockError), site_(&site) {}
    // Releases quietly: the scope is already being left.
    ~TRangeLock() {
        if (file_) file_->Unlock(offset_, length_);
    }
    TRangeLock(TRangeLock&& other) noexcept { *this = static_cast<TRangeLock&&>(other); }
    TRangeLock& operator=(TRangeLock&& other) noexcept {
        if (this != &other) {
            if (file_) file_->Unlock(offset_, length_);
            file_ = other.file_;
            offset_ = other.offset_;
            length_ = other.length_;
            unlockError_ = other.unlockError_;
            site_ = other.site_;
            other.file_ = nullptr;
        }
        return *this;
    }
    TRangeLock(const TRangeLock&) = delete;
    TRangeLock& operator=(const TRangeLock&) = delete;

    bool Held() const { return file_ != nullptr; }
    std::uint64_t Offset() const { return offset_; }

    // Releases the lock now; a refused release raises the unlock error.
    void Release() {
        if (!file_) return;
        const TEngineFile* file = file_;
        file_ = nullptr;
        if (!file->Unlock(offset_, length_)) RaiseTableError(unlockError_, *site_);
    }
    // Hands the lock over to the caller, who releases it (its offset).
    std::uint64_t Dismiss() {
        file_ = nullptr;
        return offset_;
    }

private:
    const TEngineFile* file_ = nullptr;
    std::uint64_t offset_ = 0;
    std::uint64_t length_ = 0;
    std::uint16_t unlockError_ = 0;
    const TableErrorSite* site_ = nullptr;
};

}  // namespace db
