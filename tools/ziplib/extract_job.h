// One extraction call of the zip library: walks the archive's entries, writes
// the selected ones below the destination and reports through the caller's
// callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "archive/zip_call.h"

struct zip;

namespace ziplib {

// Error codes reported with messages and skipped entries: the low byte names
// the kind, the bits above it carry the detail (the decompressor's or the
// system's own error number).
enum ErrorKind : int32_t {
    kOpenArchive = 1,
    kReadEntry = 2,
    kWrongPassword = 3,
    kChecksum = 4,
    kCreateOutput = 5,
    kWriteOutput = 6,
    kUnsafeName = 7,
    kLinkEntry = 8,
    kUnsupported = 10,
};

// Why an entry was skipped (reported as skip type + 1).
enum SkipType : int32_t {
    kSkipExists = 0,
    kSkipNotNewer = 1,
    kSkipPassword = 2,
    kSkipBadData = 3,
    kSkipUnsafe = 4,
    kSkipLink = 5,
    kSkipWriteFailed = 6,
    kSkipUnsupported = 7,
};

// The state shared with ZL_Abort.
struct AbortState {
    std::atomic<int32_t> key{0};
    std::atomic<bool> requested{false};
};

// Runs the call; the number of entries processed or a negative result.
int32_t RunExtract(const ZLExtractCall& call, AbortState& abort);

}  // namespace ziplib
