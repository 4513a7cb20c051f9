/*
 * Runs a request in DoRequest as a loop of PrepareRequest, ConnectToHost and ReadResponseHead,
 * after which ProcessResponse decides whether the call is done, follows a redirect or repeats for
 * authentication. url_ outlives each call, so a target without host, port or protocol keeps the
 * previous ones and its path is merged against the previous path. The redirect counter and the two
 * authentication retry counters carry state between loop turns. Authenticators chosen from 401 and
 * 407 challenges stay on the request and proxy settings until dropped.
 */
#include "http/http_client.h"

#include <algorithm>

#include "base/text.h"
#include "http/bounded_stream.h"
#include "http/net_exceptions.h"
#include "http/number_text.h"

namespace http {
namespace {

// Read timeout used only while draining a redirect's body.
constexpr int kRedirectBodyReadTimeout = 4000;
// Interim replies one request may bring before the server counts as broken.
constexpr int kMaxInterimReplies = 20;

// The URL as it goes on the wire: a fragment belongs to the client alone.
std::string WithoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

// The host as the authority of a URL or a Host line writes it.
std::string AuthorityHost(const TNetURI& uri) {
    // An IPv6 host is bracketed, so "::1" becomes "[::1]".
    return uri.IPVersion == TNetIPVersion::Net_IPv6 ? "[" + uri.Host + "]" : uri.Host;
}

}  // namespace

std::string MergePath(const std::string& basePath, const std::string& relativePath) {
    // An absolute path replaces the base as it is, without normalizing.
    if (!relativePath.empty() && relativePath[0] == '/') return relativePath;
    std::string work = basePath;
    if (!work.empty() && work.back() != '/') work += '/';
    work += relativePath;
    const bool relativeEndsInSlash = relativePath.empty() || relativePath.back() == '/';

    std::string result;
    for (std::size_t i = 0; i < work.size(); ++i) {
        const char c = work[i];
        if (c == '/') {
            if (i == 0) result = "/";
            else if (result.empty() || result.back() != '/') result += '/';
        } else if (c == '.' && !result.empty() && result.back() == '/' && i + 1 < work.size() && work[i + 1] == '.') {
            result.pop_back();
            const auto previous = result.rfind('/');
            result.erase(previous == std::string::npos ? 0 : previous + 1);
            ++i;
        } else {
            result += c;
        }
    }
    // A trailing slash stays only on the root, or when the relative path was empty or ended in
    // one.
    if (result != "/" && !result.empty() && result.back() == '/' && !relativeEndsInSlash) result.pop_back();
    return result;
}

TNetCustomHTTP::TNetCustomHTTP() : protocol_(std::make_unique<TNetHTTPProtocol>(*this)) {}

TNetCustomHTTP::~TNetCustomHTTP() {
    // Disconnect failures are swallowed so the destructor never throws.
    try {
        Disconnect();
    } catch (...) {
    }
    // Only a manager set from outside was registered for the free notice; an own one is freed with
    // ownCookieManager_.
    if (cookieManager_ && cookieManager_ != ownCookieManager_.get()) cookieManager_->RemoveFreeNotification(this);
}

void TNetCustomHTTP::SetCookieManager(TNetCookieManager* manager) {
    if (manager == cookieManager_) return;
    if (cookieManager_ && cookieManager_ != ownCookieManager_.get()) cookieManager_->RemoveFreeNotification(this);
    // Setting any manager, null included, frees the manager this object created.
    ownCookieManager_.reset();
    cookieManager_ = manager;
    // The notice clears the pointer if the manager is freed first.
    if (manager) manager->AddFreeNotification(this, [this] { cookieManager_ = nullptr; });
}

std::string TNetCustomHTTP::CookieHeaderFor(const TNetURI& target) {
    if (!cookieManager_) return "";
    // Secure cookies need a TLS connection, and there is no TLS handler.
    return cookieManager_->GenerateCookieList(target, false);
}

void TNetCustomHTTP::TakeCookies() {
    // With no manager set and AllowCookies on, one is created at the first reply head and kept.
    if (!cookieManager_ && AllowCookies) {
        ownCookieManager_ = std::make_unique<TNetCookieManager>();
        cookieManager_ = ownCookieManager_.get();
    }
    if (!cookieManager_) return;
    base::TStringList values;
    Response().HeaderLines.Extract("Set-cookie", values);
    // Cookies are credited to url_'s host, which after a redirect is the new host.
    for (const auto& value : values) cookieManager_->AddServerCookie(value, url_.Host);
    values.Clear();
    Response().HeaderLines.Extract("Set-cookie2", values);
    for (const auto& value : values) cookieManager_->AddServerCookie2(value, url_.Host);
}

void TNetCustomHTTP::DoDisconnected() {
    TNetTCPClientCustom::DoDisconnected();
    auto& serverAuth = Request().Authenticator;
    // A server scheme that finished all its steps is dropped, so the next 401 chooses afresh. A
    // finished proxy scheme is only reset and kept.
    if (serverAuth && serverAuth->Steps() == serverAuth->CurrentStep()) serverAuth.reset();
    auto& proxyAuth = ProxyParams.Authenticator;
    if (proxyAuth && proxyAuth->Steps() == proxyAuth->CurrentStep()) proxyAuth->Reset();
}

bool TNetCustomHTTP::RunAuthenticationSteps(TNetAuthentication& authentication,
                                            const TNetOnAuthorization& onAuthorization, std::string& username,
                                            std::string& password, bool& basicAuthentication) {
    // A handler that keeps answering without giving what the scheme needs
    // would be asked forever; it gets as many turns as a call has retries.
    int turnsLeft = std::max(1, MaxAuthRetries);
    // On each wnAskTheProgram turn the handler gets the current credentials; if it handles them,
    // its answer is written back to the caller's fields. With MaxAuthRetries 3 the handler is
    // asked at most three times; with 0 or less, once.
    for (;;) {
        switch (authentication.Next()) {
        case TNetAuthWhatsNext::wnDoRequest: return true;
        case TNetAuthWhatsNext::wnFail: return false;
        case TNetAuthWhatsNext::wnAskTheProgram: break;
        }
        // With nobody to ask, the scheme cannot go on.
        if (!onAuthorization || turnsLeft-- == 0) return false;
        authentication.SetUsername(username);
        authentication.SetPassword(password);
        bool handled = false;
        onAuthorization(this, authentication, handled);
        if (!handled) return false;
        basicAuthentication = true;
        username = authentication.Username();
        password = authentication.Password();
    }
}

bool TNetCustomHTTP::DoOnAuthorization() {
    ++AuthRetries;
    TNetHTTPRequest& request = Request();
    const TNetHeaderList& challenges = Response().WWWAuthenticate;
    if (!request.Authenticator) {
        TNetAuthenticationClass chosen = nullptr;
        for (const auto& line : challenges.Lines()) {
            // The scheme is the text before the first space of a challenge line; the first line
            // whose scheme FindAuthClass knows is used.
            chosen = FindAuthClass(line.substr(0, line.find(' ')));
            if (chosen) break;
        }
        if (chosen && OnSelectAuthorization) OnSelectAuthorization(this, chosen, challenges);
        if (!chosen) return false;
        request.Authenticator = chosen->Create();
    }
    // Without a handler, a blank password ends the attempt, since nothing could supply one.
    if (!OnAuthorization && base::Trim(request.Password).empty()) return false;
    TNetAuthentication& authentication = *request.Authenticator;
    authentication.SetUsername(request.Username);
    authentication.SetPassword(request.Password);
    // All challenge lines go to the scheme as its parameters.
    authentication.AuthParams().SetText(challenges.Text());
    return RunAuthenticationSteps(authentication, OnAuthorization, request.Username, request.Password,
                                  request.BasicAuthentication);
}

bool TNetCustomHTTP::DoOnProxyAuthorization() {
    ++AuthProxyRetries;
    const TNetHeaderList& challenges = Response().ProxyAuthenticate;
    if (!ProxyParams.Authenticator) {
        if (challenges.Count() == 0) return false;
        const std::string& first = challenges.Strings(0);
        // Only the first proxy challenge is considered.
        TNetAuthenticationClass chosen = FindAuthClass(first.substr(0, first.find(' ')));
        if (chosen && OnSelectProxyAuthorization) OnSelectProxyAuthorization(this, chosen, challenges);
        if (!chosen) return false;
        ProxyParams.Authenticator = chosen->Create();
    }
    // The proxy refused what it was given: the password is forgotten and the
    // scheme starts over.
    ProxyParams.ProxyPassword.clear();
    TNetAuthentication& authentication = *ProxyParams.Authenticator;
    authentication.Reset();
    if (!OnProxyAuthorization) return false;
    authentication.SetUsername(ProxyParams.ProxyUsername);
    authentication.SetPassword(ProxyParams.ProxyPassword);
    authentication.AuthParams().SetText(challenges.Text());
    return RunAuthenticationSteps(authentication, OnProxyAuthorization, ProxyParams.ProxyUsername,
                                  ProxyParams.ProxyPassword, ProxyParams.BasicAuthentication);
}

bool TNetCustomHTTP::DoOnRedirect(std::string& dest, TNetHTTPMethod& method, int redirectCount) {
    bool handled = HandleRedirects;
    if (OnRedirect) {
        // The handler gets a copy of the count, so it cannot change redirectCount_. It may change
        // dest, method and handled, which starts as HandleRedirects.
        int numRedirect = redirectCount;
        OnRedirect(this, dest, numRedirect, handled, method);
    }
    return handled;
}

void TNetCustomHTTP::Retrieve(const std::string& url, base::TStream* stream,
                              const std::vector<std::int16_t>& acceptedCodes) {
    DoRequest(TNetHTTPMethod::hmGet, url, nullptr, stream, acceptedCodes);
}

void TNetCustomHTTP::DisconnectUnlessKept() {
    if (!Response().KeepConnection()) Disconnect();
}

void TNetCustomHTTP::DoRequest(TNetHTTPMethod method, const std::string& url, base::TStream* source,
                               base::TStream* responseStream, const std::vector<std::int16_t>& acceptedCodes) {
    // The stream's starting position marks where a followed reply's body must begin.
    const std::int64_t startPosition = responseStream ? responseStream->Position() : 0;
    AuthRetries = 0;
    AuthProxyRetries = 0;
    Request().TargetUrl = url;
    Request().Method = method;
    Request().BodySource = source;
    Response().BodyStream = responseStream;
    try {
        for (;;) {
            // The counter rises on every turn, so the first request counts as 1; a Repeat takes
            // its turn back.
            ++redirectCount_;
            PrepareRequest();
            ConnectToHost();
            ReadResponseHead();
            // After the first head, up to twenty more interim heads are read past; if the
            // twenty-first is still interim, the call fails.
            for (int interim = 0; IsInterimStatus(Response().StatusCode()); ++interim) {
                if (interim == kMaxInterimReplies) throw ENetTooManyInterimReplies();
                ReadResponseHead();
            }

            const Verdict verdict = ProcessResponse(acceptedCodes);
            if (verdict == Verdict::Done) break;
            if (verdict == Verdict::Follow) {
                if (responseStream) {
                    // A followed redirect cuts the stream back to its start, so it holds only the
                    // final reply's body.
                    responseStream->SetPosition(startPosition);
                    responseStream->SetSize(startPosition);
                }
                // Each redirect target gets its own authentication retries.
                AuthRetries = 0;
                AuthProxyRetries = 0;
            } else {
                --redirectCount_;
                // PrepareRequest rewrote TargetUrl into its path form, so a repeat starts again
                // from the caller's url.
                Request().TargetUrl = url;
            }
        }
    } catch (const ENetHTTPProtocolException&) {
        // The refused reply was read whole: the connection is still in step.
        DisconnectUnlessKept();
        throw;
    } catch (...) {
        // Any other failure leaves the connection at an unknown point of a
        // reply; reusing it would hand the rest of that reply to the next call.
        try {
            Disconnect();
        } catch (...) {
        }
        throw;
    }
    DisconnectUnlessKept();
    // The redirect count returns to zero only when a call ends normally.
    redirectCount_ = 0;
}

void TNetCustomHTTP::PrepareRequest() {
    TNetHTTPRequest& request = Request();
    // Refused before anything is sent: a line break would end the request
    // line early and let the URL write header lines of its own.
    if (request.TargetUrl.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        throw ENetInvalidURLCharacter();
    const TNetURI next(WithoutFragment(request.TargetUrl));
    if (!next.Username.empty()) {
        // Credentials in the URL replace the request's; without them the request keeps its own.
        request.Username = next.Username;
        request.Password = next.Password;
    }
    url_.Username = request.Username;
    url_.Password = request.Password;
    url_.Path = MergePath(url_.Path, next.Path);
    url_.Document = next.Document;
    url_.Params = next.Params;
    // A target without a host, such as a relative redirect, keeps the previous host and its IP
    // version.
    if (!next.Host.empty()) {
        url_.Host = next.Host;
        url_.IPVersion = next.IPVersion;
    }
    // Without a protocol, https is kept if the previous one was https; otherwise http is used.
    if (!next.Protocol.empty()) url_.Protocol = next.Protocol;
    else url_.Protocol = base::SameText(url_.Protocol, "https") ? "https" : "http";

    // An explicit port wins, then the default of an explicit protocol ("80" for http, "443" for
    // https). A target with neither keeps the previous port, and with no previous port the
    // protocol counts as unknown.
    if (!next.Port.empty()) url_.Port = next.Port;
    else if (base::SameText(next.Protocol, "http")) url_.Port = "80";
    else if (base::SameText(next.Protocol, "https")) url_.Port = "443";
    else if (url_.Port.empty()) throw ENetUnknownProtocol("");

    // The request line gets path, document and params; ConnectToHost swaps in the full URI for a
    // plain proxy.
    request.TargetUrl = url_.Path + url_.Document + url_.Params;
    // -1 marks the body length as unknown.
    request.SetContentLength(-1);
    const std::string host = AuthorityHost(url_);
    request.Host = url_.Port == "80" ? host : host + ":" + url_.Port;
}

void TNetCustomHTTP::ConnectToHost() {
    TNetHTTPRequest& request = Request();
    const bool secure = base::SameText(url_.Protocol, "HTTPS");
    std::string host;
    int port = 0;
    // The address connected to decides the socket's IP version: the proxy's
    // when there is one, else the target's.
    TNetIPVersion version = url_.IPVersion;
    if (!ProxyParams.ProxyServer().empty()) {
        host = ProxyParams.ProxyServer();
        // A bracketed proxy address such as "[::1]" is stripped to "::1" before the IP version is
        // chosen and the connect is made.
        if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
        port = ProxyParams.ProxyPort();
        version = IPVersionOfAddress(host);
        request.UseProxy = secure ? TNetHTTPConnectionType::ctSSLProxy : TNetHTTPConnectionType::ctProxy;
    } else {
        host = url_.Host;
        const auto number = TryParseDecimal32(url_.Port, false);
        if (!number) throw base::EConvertError("'" + url_.Port + "' is not a valid integer value");
        port = *number;
        request.UseProxy = secure ? TNetHTTPConnectionType::ctSSL : TNetHTTPConnectionType::ctNormal;
    }
    auto* socketHandler = dynamic_cast<TNetIOHandlerStack*>(IOHandler());
    // An open connection is dropped when its IP version, host (ignoring case) or port no longer
    // matches.
    if (socketHandler && socketHandler->IPVersion != version && Connected()) Disconnect();
    if (Connected() && (!base::SameText(Host, host) || Port != port)) Disconnect();
    // There is no TLS handler: secure targets, direct or tunnelled, are refused.
    if (request.UseProxy == TNetHTTPConnectionType::ctSSL || request.UseProxy == TNetHTTPConnectionType::ctSSLProxy)
        throw ENetIOHandlerPropInvalid();
    Host = host;
    Port = port;

    if (request.UseProxy == TNetHTTPConnectionType::ctProxy) request.TargetUrl = url_.AssembledURI();
    // An HTTP/1.0 request without its own Connection value asks for keep-alive: through Connection
    // when direct, through Proxy-Connection via a proxy.
    if (ProtocolVersion == TNetHTTPProtocolVersion::pv1_0 && request.Connection.empty()) {
        if (request.UseProxy == TNetHTTPConnectionType::ctNormal) request.Connection = "keep-alive";
        else request.ProxyConnection = "keep-alive";
    }
    if (request.AcceptEncoding.find("identity") == std::string::npos) request.AcceptEncoding += "identity";

    // The previous reply's KeepConnection decides whether the open connection is reused.
    DisconnectUnlessKept();
    if (IOHandler() && IOHandler()->Opened()) IOHandler()->CheckForDisconnect(false);
    if (!Connected()) {
        IPVersion = version;
        Connect();
    }
    protocol_->BuildAndSendRequest(url_);
}

void TNetCustomHTTP::ReadResponseHead() {
    protocol_->ReadStatusLine();
    protocol_->RetrieveHeaders();
    // Every head read, interim ones included, passes its cookies on.
    TakeCookies();
}

TNetCustomHTTP::Verdict TNetCustomHTTP::ProcessResponse(const std::vector<std::int16_t>& acceptedCodes) {
    TNetHTTPResponse& response = Response();
    const int code = response.StatusCode();
    const int kind = code / 100;

    // Any reply with a Location takes this branch, not only 3xx: a 201 with Location is handled as
    // a redirect. A 304 without one falls through to CheckAccepted.
    if ((kind == 3 && code != 304) || !response.Location.empty()) {
        std::string location = response.Location;
        TNetHTTPMethod method = Request().Method;
        Verdict verdict = Verdict::Done;
        if (HandleRedirects && redirectCount_ < RedirectMaximum) {
            if (!DoOnRedirect(location, method, redirectCount_)) {
                CheckAccepted(acceptedCodes);
                return Verdict::Done;
            }
            verdict = Verdict::Follow;
            Request().TargetUrl = location;
            // 302 and 303 are followed as GET without a body; other codes keep the method,
            // possibly the one the handler chose.
            if (code == 302 || code == 303) {
                Request().Method = TNetHTTPMethod::hmGet;
                Request().BodySource = nullptr;
            } else {
                Request().Method = method;
            }
        } else if (HandleRedirects) {
            // The chain reached RedirectMaximum: the last redirect is judged
            // by the accepted codes like any other reply.
            CheckAccepted(acceptedCodes);
            return Verdict::Done;
        } else {
            // With HandleRedirects off, the handler may still accept; the redirect is not
            // followed, but the possibly changed location is left in the response.
            if (!DoOnRedirect(location, method, redirectCount_)) {
                CheckAccepted(acceptedCodes);
                return Verdict::Done;
            }
            response.Location = location;
        }
        // The redirect's body is drained so the connection is ready for the next request.
        DropBodyAfterRedirect();
        return verdict;
    }

    if (kind == 2) {
        // A 204 has no body to read; other 2xx bodies go to the response stream.
        if (code != 204) protocol_->ReadResult();
        return Verdict::Done;
    }
    if (code == 401) return ProcessAuthorization(false, acceptedCodes);
    if (code == 407) return ProcessAuthorization(true, acceptedCodes);
    CheckAccepted(acceptedCodes);
    return Verdict::Done;
}

TNetCustomHTTP::Verdict TNetCustomHTTP::ProcessAuthorization(bool proxy,
                                                             const std::vector<std::int16_t>& acceptedCodes) {
    const int retries = proxy ? AuthProxyRetries : AuthRetries;
    // The limit is checked before any handler runs, so MaxAuthRetries 0 refuses the first
    // challenge outright.
    if (retries >= MaxAuthRetries || !(proxy ? DoOnProxyAuthorization() : DoOnAuthorization())) {
        // A scheme that got nowhere is dropped, not kept for later calls:
        // kept, it would send its (possibly empty) credentials unasked.
        if (proxy) ProxyParams.Authenticator.reset();
        else Request().Authenticator.reset();
        CheckAccepted(acceptedCodes);
        return Verdict::Done;
    }
    if (HTTPOptions.Contains(TNetHTTPOption::hoInProcessAuth)) {
        // The challenge reply's body is drained so the same connection can carry the repeated
        // request.
        protocol_->ReadResultToText();
        return Verdict::Repeat;
    }
    protocol_->ReadResult();
    return Verdict::Done;
}

void TNetCustomHTTP::CheckAccepted(const std::vector<std::int16_t>& acceptedCodes) {
    // The body is read before the verdict, so the exception carries it and the connection stays in
    // step.
    const std::string body = protocol_->ReadResultToText();
    const int code = Response().StatusCode();
    if (std::find(acceptedCodes.begin(), acceptedCodes.end(), code) != acceptedCodes.end()) return;
    throw ENetHTTPProtocolException(Response().StatusLine, code, body);
}

void TNetCustomHTTP::DropBodyAfterRedirect() {
    if (!Connected()) return;
    TNetIOHandler& io = *IOHandler();
    const int previousTimeout = io.ReadTimeout;
    // The short timeout bounds how long the drain can wait; the previous value is restored on both
    // paths.
    io.ReadTimeout = kRedirectBodyReadTimeout;
    try {
        protocol_->ReadResultToText();
    } catch (...) {
        // The failure is no concern of the caller's, but the connection
        // stands at an unknown point of this body: the rest of it must not
        // be read as the next reply.
        io.ReadTimeout = previousTimeout;
        try {
            Disconnect();
        } catch (...) {
        }
        return;
    }
    io.ReadTimeout = previousTimeout;
}

}  // namespace http
