/*
 * Replays prepared server connections into the HTTP client through an in-memory transport, so
 * download code runs on fuzzed bytes without a network. SetupFromFlags turns one byte into a
 * ReplaySetup. ReplayDownloads configures the client from that setup, fetches one or two fixed
 * URLs, and aborts when a body holds more bytes than all connections together served.
 */
#include "http_replay.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/exception.h"
#include "base/streams.h"
#include "download_policy/download_policy.h"
#include "http/http_client.h"
#include "http/net_exceptions.h"

namespace fuzz {
namespace {

// The transport: each Open is the next prepared connection; a connection
// at its end reads as closed by the peer. Whatever the client sends is
// counted and dropped.
class MemoryTransport : public http::TNetIOHandler {
public:
    MemoryTransport(const std::vector<std::string>& connections, std::size_t step)
        : connections_(connections), step_(step) {}

    // Every Open takes the next prepared string and reads it from its start. The vector is held by
    // reference, so it must outlive the transport.
    void Open() override {
        // The connection refused, as the socket handler raises it.
        if (next_ >= connections_.size()) throw http::ENetSocketError(10061);
        TNetIOHandler::Open();
        current_ = &connections_[next_++];
        position_ = 0;
        allocated_ = true;
    }

protected:
    bool SocketAllocated() const override { return allocated_; }
    int WaitReadable(int) override { return 1; }
    std::int64_t Receive(void* buffer, std::int64_t size) override {
        if (!allocated_) throw http::ENetSocketError(10057);
        // At the end of a connection n is 0, which is how the peer's close shows. A step caps each
        // read, e.g. step 7 delivers a 20-byte reply as 7, 7 and 6 bytes.
        std::size_t n = std::min(static_cast<std::size_t>(size), current_->size() - position_);
        if (step_ > 0) n = std::min(n, step_);
        std::memcpy(buffer, current_->data() + position_, n);
        position_ += n;
        return static_cast<std::int64_t>(n);
    }
    std::int64_t Send(const void*, std::int64_t size) override {
        if (!allocated_) throw http::ENetSocketError(10057);
        return size;
    }
    void CloseSocket() override { allocated_ = false; }

private:
    const std::vector<std::string>& connections_;
    std::size_t step_;
    std::size_t next_ = 0;
    const std::string* current_ = nullptr;
    std::size_t position_ = 0;
    bool allocated_ = false;
};

}  // namespace

ReplaySetup SetupFromFlags(std::uint8_t flags) {
    ReplaySetup setup;
    setup.HandleRedirects = (flags & 0x01) != 0;
    setup.ViaProxy = (flags & 0x02) != 0;
    setup.AnswerChallenges = (flags & 0x04) != 0;
    setup.Http10 = (flags & 0x08) != 0;
    // Inverted: cookies are on unless bit 0x10 is set.
    setup.AllowCookies = (flags & 0x10) == 0;
    setup.SecondRequest = (flags & 0x20) != 0;
    static constexpr std::size_t kSteps[] = {0, 1, 7, 300};
    // The top two bits pick the cap per Receive call, and 0 means no cap. For example, flags 0x80
    // gives index 2 and a step of 7.
    setup.ReceiveStep = kSteps[(flags >> 6) & 3];
    return setup;
}

void ReplayDownloads(const std::vector<std::string>& connections, const ReplaySetup& setup) {
    // The total of every byte any connection can deliver is the upper bound a body is checked
    // against.
    std::size_t served = 0;
    for (const auto& c : connections) served += c.size();

    MemoryTransport transport(connections, setup.ReceiveStep);
    http::TNetHTTP client;
    client.SetIOHandler(&transport);
    client.SetReadTimeout(download_policy::kDownloadTimeoutMs);
    client.SetConnectTimeout(download_policy::kDownloadTimeoutMs);
    client.Request().UserAgent = download_policy::kInstallerUserAgent;
    client.HandleRedirects = setup.HandleRedirects;
    client.AllowCookies = setup.AllowCookies;
    if (setup.Http10) client.ProtocolVersion = http::TNetHTTPProtocolVersion::pv1_0;
    if (setup.ViaProxy) {
        client.ProxyParams.SetProxyServer("proxy.vestaro.invalid");
        client.ProxyParams.SetProxyPort(3128);
    }
    if (setup.AnswerChallenges) {
        // One handler answers both server and proxy challenges with fixed credentials and marks
        // them handled.
        auto answer = [](http::TNetComponent*, http::TNetAuthentication& authentication, bool& handled) {
            authentication.SetUsername("klant");
            authentication.SetPassword("geheim:wachtwoord");
            handled = true;
        };
        client.OnAuthorization = answer;
        client.OnProxyAuthorization = answer;
    }

    // The second URL adds user info, a port, a query and a fragment. It is fetched only when
    // SecondRequest is set.
    const std::string urls[] = {"http://updates.vestaro.invalid/vestaro/MODULE1.ZIP",
                                "http://gebruiker:pw@updates.vestaro.invalid:8080/vestaro/sub/MODULE2.ZIP?v=1#deel"};
    const int requests = setup.SecondRequest ? 2 : 1;
    for (int i = 0; i < requests; ++i) {
        base::TMemoryStream body;
        try {
            client.Retrieve(urls[i], &body, download_policy::IgnoredStatusCodes());
        } catch (const base::Exception&) {
            // Refused replies, broken connections and malformed replies end here.
        }
        // A body of negative size, or one larger than everything served, ends the process so the
        // fuzzer records the input.
        if (body.Size() < 0 || static_cast<std::size_t>(body.Size()) > served) std::abort();
    }
    // Disconnects while the transport is still alive; exceptions are swallowed as for Retrieve.
    try {
        client.Disconnect();
    } catch (const base::Exception&) {
    }
}

}  // namespace fuzz
