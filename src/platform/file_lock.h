// Byte-range locks of table and lock files are members of File
// (platform/environment.h); this header names the offsets they may use.
#pragma once

#include <cstdint>

namespace platform {

// The highest offset a byte-range lock may reach: locks are placed far past
// the end of the file, counted down from here.
inline constexpr std::uint64_t kLockTopOffset32 = 0xFFFFFFFFull;
inline constexpr std::uint64_t kLockTopOffset64 = 0x7FFFFFFFFFFFFFFFull;

}  // namespace platform
