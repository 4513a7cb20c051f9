// Replaying a server's side of HTTP from memory: the client component runs
// its requests exactly as in a download, over a transport whose connections
// deliver prepared bytes as the replies of the server (or proxy).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// How a replay sets up the client; the flags byte of an input chooses.
struct ReplaySetup {
    bool HandleRedirects = false;
    bool ViaProxy = false;
    bool AnswerChallenges = false;  // the program gives credentials when asked
    bool Http10 = false;
    bool AllowCookies = true;
    bool SecondRequest = false;     // a second download on the same client
    std::size_t ReceiveStep = 0;    // 0: all a connection holds at once
};

ReplaySetup SetupFromFlags(std::uint8_t flags);

// The separator of the connections in an input: every connection the client
// opens takes the next piece; one more connection is refused.
inline constexpr const char* kConnectionSeparator = "\n~~~~\n";

// Runs the download(s) against the replies; what the client raises is a
// normal outcome. Aborts when a body holds more bytes than the server sent.
void ReplayDownloads(const std::vector<std::string>& connections, const ReplaySetup& setup);

}  // namespace fuzz
