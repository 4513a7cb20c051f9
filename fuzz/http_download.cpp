// A whole download over replayed connections: the first input byte sets the
// client up (redirects, proxy, credentials, HTTP/1.0, cookies, a second
// request, how the bytes arrive), the rest are the server's connections.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "http_replay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::ReplaySetup setup = fuzz::SetupFromFlags(fuzz::TakeFlags(data, size));
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    fuzz::ReplayDownloads(fuzz::SplitInput(input, fuzz::kConnectionSeparator), setup);
    return 0;
}
