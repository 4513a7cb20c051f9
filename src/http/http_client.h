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
#include "http/authentication.h"
#include "http/cookie_manager.h"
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
// Lets the program choose another scheme than the first registered one the
// challenges name (authInfo: the challenge lines).
using TNetOnSelectAuthorization =
    std::function<void(TNetComponent* sender, TNetAuthenticationClass& authenticationClass,
                       const TNetHeaderList& authInfo)>;
// Asks the program for credentials: it sets them on the authentication and
// leaves handled true to have the request repeated.
using TNetOnAuthorization = std::function<void(TNetComponent* sender, TNetAuthentication& authentication,
                                               bool& handled)>;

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
    TNetOnSelectAuthorization OnSelectAuthorization;
    TNetOnSelectAuthorization OnSelectProxyAuthorization;
    TNetOnAuthorization OnAuthorization;
    TNetOnAuthorization OnProxyAuthorization;

    // The cookie store: one set from outside is not owned (the client forgets
    // it when it is destroyed); with AllowCookies the client makes its own at
    // the first response. Setting another frees the client's own.
    TNetCookieManager* CookieManager() const { return cookieManager_; }
    void SetCookieManager(TNetCookieManager* manager);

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

    // The cookie header for a target; empty without a cookie store.
    virtual std::string CookieHeaderFor(const TNetURI& target);

protected:
    // What a reply leaves the request to do: follow a redirect, repeat the
    // pass with credentials, or end, with a reply accepted or refused.
    enum class Verdict { Follow, Repeat, Done, Refused };

    virtual void DoRequest(TNetHTTPMethod method, const std::string& url, base::TStream* source,
                           base::TStream* responseStream, const std::vector<std::int16_t>& acceptedCodes);
    // The authorization steps after a 401 and a 407: true when the request
    // may be repeated with the credentials obtained.
    virtual bool DoOnAuthorization();
    virtual bool DoOnProxyAuthorization();
    // The redirect hook: the Handled verdict, dest and method as left by OnRedirect.
    virtual bool DoOnRedirect(std::string& dest, TNetHTTPMethod& method, int redirectCount);
    // Hands the cookies of a received header block to the cookie store.
    virtual void TakeCookies();
    // A scheme that finished its steps is done with once the connection goes.
    void DoDisconnected() override;

private:
    // One request's own state across its passes; nothing of it outlives the request.
    struct RequestRun;

    void PrepareRequest();
    void ConnectToHost();
    void ReadResponseHead();
    // The passes on the wire up to the last reply, which is read whole.
    void RunPasses(RequestRun& run);
    Verdict ProcessResponse(RequestRun& run);
    Verdict ProcessAuthorization(bool proxy, RequestRun& run);
    // Reads the body of a reply that ends the request as text and judges its
    // status code by the accepted codes.
    Verdict CheckAccepted(RequestRun& run);
    void DropBodyAfterRedirect();
    void DisconnectUnlessKept();
    // Runs the scheme's steps, asking the program through onAuthorization
    // whenever the scheme wants it; credentials are the request's or the proxy's.
    bool RunAuthenticationSteps(TNetAuthentication& authentication, const TNetOnAuthorization& onAuthorization,
                                std::string& username, std::string& password, bool& basicAuthentication);

    TNetURI url_;
    std::unique_ptr<TNetHTTPProtocol> protocol_;
    TNetCookieManager* cookieManager_ = nullptr;
    std::unique_ptr<TNetCookieManager> ownCookieManager_;
};

// The client component with its properties published.
class TNetHTTP : public TNetCustomHTTP {};

// Merges a relative path onto a base path ("/a/b/" + "../c/" gives "/a/c/").
std::string MergePath(const std::string& basePath, const std::string& relativePath);

}  // namespace http
