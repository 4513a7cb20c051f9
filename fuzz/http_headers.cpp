// The status line and header block of one reply: the input is all a single
// connection brings, read by a plain download.
#include <cstddef>
#include <cstdint>
#include <string>

#include "http_replay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    fuzz::ReplayDownloads({reply}, fuzz::ReplaySetup{});
    return 0;
}
