// The HTTP client component: one Retrieve is one logical GET that may take
// several passes on the wire (an interim 100 reply, followed redirects, a
// repeat after authorization) and ends with the body in the caller's stream
// or with an exception.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/streams.h"
#include "http/header_info.h"
#include "http/http_protocol.h"
#include "http/tcp_client.h"
#include "http/uri.h"

namespace http {

enum class TNetHTTPOption : unsigned { hoInProcessAuth = 1, hoKeepOrigProtocol = 2, hoForceEncodeParams = 4 };

class TNetHTTPOptions {
public:
    TNetHTTPOptions() = default;
    TNetHTTPOptions(std::initializer_list<TNetHTTPOption> options) {
        for (const auto o : options) Include(o);
    }
    bool Contains(TNetHTTPOption o) const { return (bits_ & static_cast<unsigned>(o)) != 0; }
    void Include(TNetHTTPOption o) { bits_ |= static_cast<unsigned>(o); }
    void Exclude(TNetHTTPOption o) { bits_ &= ~static_cast<unsigned>(o); }

private:
    unsigned bits_ = 0;
};

using TNetHTTPOnRedirectEvent = std::function<void(TNetComponent* sender, std::string& dest, int& numRedirect,
                                                   bool& handled, TNetHTTPMethod& method)>;

class TNetCustomHTTP : public TNetTCPClientCustom {
public:
    TNetCustomHTTP();
    ~TNetCustomHTTP() override;

    std::int32_t AuthRetries = 0;
    std::int32_t AuthProxyRetries = 0;
    std::int32_t MaxAuthRetries = 3;
    bool AllowCookies = true;
    bool HandleRedirects = false;
    TNetHTTPProtocolVersion ProtocolVersion = TNetHTTPProtocolVersion::pv1_1;
    std::int32_t RedirectMaximum = 15;
    TNetProxyConnectionInfo ProxyParams;
    TNetHTTPOptions HTTPOptions{TNetHTTPOption::hoForceEncodeParams};
    TNetHTTPOnRedirectEvent OnRedirect;

    TNetHTTPRequest& Request() { return protocol_->Request; }
    // Copies the caller-set fields into the client's own request record.
    void SetRequest(const TNetHTTPRequest& request) { protocol_->Request.AssignRequest(request); }
    TNetHTTPResponse& Response() { return protocol_->Response; }
    const TNetURI& URL() const { return url_; }

    // GET url into stream (may be null: then no body is read). A status code
    // outside acceptedCodes raises ENetHTTPProtocolException.
    void Retrieve(const std::string& url, base::TStream* stream, const std::vector<std::int16_t>& acceptedCodes);

    int StatusCode() const { return ParseStatusCode(protocol_->Response.StatusLine); }
    const std::string& StatusLine() const { return protocol_->Response.StatusLine; }

    // The cookie header for a target; empty until a cookie store is attached.
    virtual std::string CookieHeaderFor(const TNetURI& target);

protected:
    enum class Verdict { Follow, Repeat, Done };

    virtual void DoRequest(TNetHTTPMethod method, const std::string& url, base::TStream* source,
                           base::TStream* responseStream, const std::vector<std::int16_t>& acceptedCodes);
    // The authorization steps: true when credentials for a repeat were
    // obtained. Without an authentication scheme attached there are none.
    virtual bool DoOnAuthorization();
    virtual bool DoOnProxyAuthorization();
    // The redirect hook: the Handled verdict, dest and method as left by OnRedirect.
    virtual bool DoOnRedirect(std::string& dest, TNetHTTPMethod& method, int redirectCount);
    // Hands the cookies of a received header block to the cookie store.
    virtual void TakeCookies();

private:
    void PrepareRequest();
    void ConnectToHost();
    void ReadResponseHead();
    Verdict ProcessResponse(const std::vector<std::int16_t>& acceptedCodes);
    Verdict ProcessAuthorization(bool proxy, const std::vector<std::int16_t>& acceptedCodes);
    void CheckAccepted(const std::vector<std::int16_t>& acceptedCodes);
    void DropBodyAfterRedirect();
    void DisconnectUnlessKept();

    TNetURI url_;
    std::unique_ptr<TNetHTTPProtocol> protocol_;
    int redirectCount_ = 0;
};

// The client component with its properties published.
class TNetHTTP : public TNetCustomHTTP {};

// Merges a relative path onto a base path ("/a/b/" + "../c/" gives "/a/c/").
std::string MergePath(const std::string& basePath, const std::string& relativePath);

}  // namespace http
