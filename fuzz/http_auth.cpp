// The authentication challenge list: the input is the header block of a 401
// (flag bit 0 clear) or 407 reply; the program answers with credentials and
// the next connection delivers the package.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "http_replay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t flags = fuzz::TakeFlags(data, size);
    const bool proxy = (flags & 1) != 0;
    std::string challenge = proxy ? "HTTP/1.1 407 Proxy Authentication Required\r\n" : "HTTP/1.1 401 Unauthorized\r\n";
    challenge.append(reinterpret_cast<const char*>(data), size);
    const std::string package = "HTTP/1.1 202 Accepted\r\nContent-Length: 4\r\n\r\nPK\x05\x06";
    fuzz::ReplaySetup setup;
    setup.ViaProxy = proxy;
    setup.AnswerChallenges = (flags & 2) == 0;
    setup.SecondRequest = (flags & 4) != 0;
    fuzz::ReplayDownloads({challenge, package, challenge, package}, setup);
    return 0;
}
