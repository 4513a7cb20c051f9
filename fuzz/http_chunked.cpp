// Chunked body decoding: the input follows the head of a chunked 202 reply;
// a second request on the same connection reads what the body left over.
#include <cstddef>
#include <cstdint>
#include <string>

#include "http_replay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string reply = "HTTP/1.1 202 Accepted\r\nTransfer-Encoding: chunked\r\n\r\n";
    reply.append(reinterpret_cast<const char*>(data), size);
    fuzz::ReplaySetup setup;
    setup.SecondRequest = true;
    fuzz::ReplayDownloads({reply}, setup);
    return 0;
}
