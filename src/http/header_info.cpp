/*
 * Converts between HTTP header lines and typed fields for entities, requests, responses and proxy
 * settings. SetHeaders rebuilds HeaderLines from the fields and leaves out empty ones;
 * ProcessHeaders reads the fields back from HeaderLines. A request is therefore built by setting
 * fields and then calling SetHeaders, and a reply is read by filling HeaderLines and then calling
 * ProcessHeaders. Request and proxy authorization share SetAuthorization, which may create a Basic
 * authenticator and keep it in the object.
 */
#include "http/header_info.h"

#include "base/text.h"
#include "http/http_dates.h"
#include "http/number_text.h"

namespace http {
namespace {

void SetIfNotEmpty(TNetHeaderList& headers, const char* name, const std::string& value) {
    if (!value.empty()) headers.SetValues(name, value);
}

std::uint32_t RangeNumber(const std::string& text) {
    // Unreadable values, and values above 32 bits, read as 0.
    const auto v = TryParseDecimal(base::Trim(text), false);
    return v && *v <= UINT32_MAX ? static_cast<std::uint32_t>(*v) : 0;
}

// The value of an existing authenticator; else, with Basic credentials asked
// for up front, a Basic authenticator made from them and kept.
void SetAuthorization(TNetHeaderList& headers, const char* name, std::unique_ptr<TNetAuthentication>& authenticator,
                      bool basicAuthentication, const std::string& username, const std::string& password) {
    if (!authenticator && basicAuthentication) {
        // A Basic authenticator is made only when none exists, so one set earlier, or made on an
        // earlier call, keeps its state.
        authenticator = TNetBasicAuthentication::Class()->Create();
        authenticator->SetUsername(username);
        authenticator->SetPassword(password);
    }
    // No header is written when the authenticator yields an empty value.
    if (authenticator) SetIfNotEmpty(headers, name, authenticator->Authentication());
}

}  // namespace

// Fields start from Clear's defaults, so the content length starts as unknown (-1).
TNetEntityHeaderInfo::TNetEntityHeaderInfo() { TNetEntityHeaderInfo::Clear(); }

void TNetEntityHeaderInfo::SetContentLength(std::int64_t value) {
    contentLength_ = value;
    // A negative length means none: it clears the flag, and SetHeaders then writes no
    // Content-Length.
    hasContentLength_ = value >= 0;
}

void TNetEntityHeaderInfo::Clear() {
    CacheControl.clear(); Connection.clear(); ContentEncoding.clear(); ContentLanguage.clear();
    ContentType.clear(); ContentVersion.clear(); Pragma.clear();
    ContentRangeStart = ContentRangeEnd = ContentRangeInstanceLength = 0;
    Date = Expires = LastModified = 0;
    SetContentLength(-1);
    CustomHeaders.Clear();
    HeaderLines.Clear();
}

void TNetEntityHeaderInfo::SetHeaders() {
    TNetHeaderList& h = HeaderLines;
    h.Clear();
    SetIfNotEmpty(h, "Connection", Connection);
    SetIfNotEmpty(h, "Content-Version", ContentVersion);
    SetIfNotEmpty(h, "Content-Encoding", ContentEncoding);
    SetIfNotEmpty(h, "Content-Language", ContentLanguage);
    SetIfNotEmpty(h, "Content-Type", ContentType);
    // A length of zero is written as "0"; only negative lengths are left out.
    if (contentLength_ >= 0) h.SetValues("Content-Length", std::to_string(contentLength_));
    // Start 100 and end 199 give "bytes=100-199"; an end of 0 with a total set gives "bytes=*".
    // The total is never written.
    if (ContentRangeEnd != 0 || ContentRangeInstanceLength != 0) {
        const std::string range = ContentRangeEnd != 0
            ? std::to_string(ContentRangeStart) + "-" + std::to_string(ContentRangeEnd)
            : std::string("*");
        h.SetValues("Range", "bytes=" + range);
    }
    SetIfNotEmpty(h, "Cache-control", CacheControl);
    if (Date > 0) h.SetValues("Date", DateTimeGMTToHttpStr(Date));
    if (Expires > 0) h.SetValues("Expires", DateTimeGMTToHttpStr(Expires));
    SetIfNotEmpty(h, "Pragma", Pragma);
    // Custom lines are appended as text after every named header.
    if (CustomHeaders.Count() > 0) h.SetText(h.Text() + CustomHeaders.Text());
}

void TNetEntityHeaderInfo::ProcessHeaders() {
    const TNetHeaderList& h = HeaderLines;
    Connection = h.Values("Connection");
    ContentVersion = h.Values("Content-Version");
    ContentEncoding = h.Values("Content-Encoding");
    ContentLanguage = h.Values("Content-Language");
    ContentType = h.Values("Content-Type");
    // A missing or unreadable Content-Length leaves the length unknown.
    const auto length = TryParseDecimal(base::Trim(h.Values("Content-Length")));
    SetContentLength(length ? *length : -1);

    ContentRangeStart = ContentRangeEnd = ContentRangeInstanceLength = 0;
    if (h.IndexOfName("Content-Range") >= 0) {
        std::string range = h.Values("Content-Range");
        const auto unitEnd = range.find(' ');
        range = unitEnd == std::string::npos ? std::string() : base::TrimLeft(range.substr(unitEnd + 1));
        const auto slash = range.find('/');
        const std::string span = range.substr(0, slash);
        const std::string total = slash == std::string::npos ? std::string() : range.substr(slash + 1);
        const auto dash = span.find('-');
        ContentRangeStart = RangeNumber(span.substr(0, dash));
        ContentRangeEnd = dash == std::string::npos ? 0 : RangeNumber(span.substr(dash + 1));
        ContentRangeInstanceLength = RangeNumber(total.substr(0, total.find(' ')));
    }

    Date = GMTToLocalDateTime(h.Values("Date"));
    LastModified = GMTToLocalDateTime(h.Values("Last-Modified"));
    const std::string expires = base::Trim(h.Values("Expires"));
    // Expires may be a count of seconds from now, so "3600" is one hour ahead; any other value is
    // read as a GMT date.
    if (const auto seconds = TryParseDecimal(expires, false))
        Expires = NowLocal() + static_cast<double>(*seconds) / 86400.0;
    else
        Expires = GMTToLocalDateTime(expires);
    Pragma = h.Values("Pragma");
}

void TNetEntityHeaderInfo::Assign(const TNetEntityHeaderInfo& source) {
    if (&source == this) return;
    // The header text is copied, then the content fields, the range and the dates.
    HeaderLines.SetText(source.HeaderLines.Text());
    ContentEncoding = source.ContentEncoding;
    ContentLanguage = source.ContentLanguage;
    ContentType = source.ContentType;
    ContentVersion = source.ContentVersion;
    SetContentLength(source.contentLength_);
    ContentRangeStart = source.ContentRangeStart;
    ContentRangeEnd = source.ContentRangeEnd;
    ContentRangeInstanceLength = source.ContentRangeInstanceLength;
    Date = source.Date;
    Expires = source.Expires;
    LastModified = source.LastModified;
}

TNetRequestHeaderInfo::TNetRequestHeaderInfo() { TNetRequestHeaderInfo::Clear(); }

void TNetRequestHeaderInfo::Clear() {
    TNetEntityHeaderInfo::Clear();
    // Clear restores the default Accept and User-Agent rather than emptying them, and drops any
    // authenticator.
    Accept = "text/html, */*";
    UserAgent = "Mozilla/3.0 (compatible; Net Library)";
    AcceptCharSet.clear(); AcceptEncoding.clear(); AcceptLanguage.clear(); Host.clear(); From.clear();
    Password.clear(); Referer.clear(); Username.clear(); ProxyConnection.clear();
    BasicAuthentication = false;
    Authenticator.reset();
}

void TNetRequestHeaderInfo::SetHeaders() {
    // The base SetHeaders clears HeaderLines, so the request lines must be added after it.
    TNetEntityHeaderInfo::SetHeaders();
    TNetHeaderList& h = HeaderLines;
    SetIfNotEmpty(h, "Proxy-Connection", ProxyConnection);
    SetIfNotEmpty(h, "Host", Host);
    SetIfNotEmpty(h, "Accept", Accept);
    SetIfNotEmpty(h, "Accept-Charset", AcceptCharSet);
    SetIfNotEmpty(h, "Accept-Encoding", AcceptEncoding);
    SetIfNotEmpty(h, "Accept-Language", AcceptLanguage);
    SetIfNotEmpty(h, "From", From);
    SetIfNotEmpty(h, "Referer", Referer);
    SetIfNotEmpty(h, "User-Agent", UserAgent);
    // A request's LastModified becomes the conditional If-Modified-Since.
    if (LastModified > 0) h.SetValues("If-Modified-Since", DateTimeGMTToHttpStr(LastModified));
    SetAuthorization(h, "Authorization", Authenticator, BasicAuthentication, Username, Password);
}

void TNetRequestHeaderInfo::AssignRequest(const TNetRequestHeaderInfo& source) {
    if (&source == this) return;
    // Only the request fields listed here are copied; Host, ProxyConnection, the authenticator and
    // the entity fields keep their values.
    Accept = source.Accept;
    AcceptCharSet = source.AcceptCharSet;
    AcceptEncoding = source.AcceptEncoding;
    AcceptLanguage = source.AcceptLanguage;
    From = source.From;
    Password = source.Password;
    Referer = source.Referer;
    UserAgent = source.UserAgent;
    Username = source.Username;
    BasicAuthentication = source.BasicAuthentication;
}

TNetResponseHeaderInfo::TNetResponseHeaderInfo() { TNetResponseHeaderInfo::Clear(); }

void TNetResponseHeaderInfo::Clear() {
    TNetEntityHeaderInfo::Clear();
    // A cleared reply starts with content type text/html.
    ContentType = "text/html";
    Location.clear(); ProxyConnection.clear(); Server.clear();
    ProxyAuthenticate.Clear();
    WWWAuthenticate.Clear();
}

void TNetResponseHeaderInfo::ProcessHeaders() {
    TNetEntityHeaderInfo::ProcessHeaders();
    Location = HeaderLines.Values("Location");
    Server = HeaderLines.Values("Server");
    ProxyConnection = HeaderLines.Values("Proxy-Connection");
    base::TStringList challenges;
    // The challenges are gathered into a list and then replace those of an earlier reply.
    HeaderLines.Extract("WWW-Authenticate", challenges);
    WWWAuthenticate.Clear();
    for (const auto& c : challenges) WWWAuthenticate.Add(c);
    challenges.Clear();
    HeaderLines.Extract("Proxy-Authenticate", challenges);
    ProxyAuthenticate.Clear();
    for (const auto& c : challenges) ProxyAuthenticate.Add(c);
}

void TNetProxyConnectionInfo::SetProxyServer(const std::string& server) {
    // A different server (compared ignoring case) or port drops the authenticator, so credentials
    // negotiated with one proxy are not sent to another.
    if (!base::SameText(server, proxyServer_)) Authenticator.reset();
    proxyServer_ = server;
}

void TNetProxyConnectionInfo::SetProxyPort(std::int32_t port) {
    if (port != proxyPort_) Authenticator.reset();
    proxyPort_ = port;
}

void TNetProxyConnectionInfo::Clear() {
    // The fields are set directly rather than through the setters, so the authenticator and
    // BasicAuthentication keep their values.
    proxyServer_.clear();
    ProxyUsername.clear();
    ProxyPassword.clear();
    proxyPort_ = 0;
}

void TNetProxyConnectionInfo::Assign(const TNetProxyConnectionInfo& source) {
    if (&source == this) return;
    ProxyPassword = source.ProxyPassword;
    // Going through the setters, a different port or server drops this object's authenticator; the
    // source's authenticator is never copied.
    SetProxyPort(source.proxyPort_);
    SetProxyServer(source.proxyServer_);
    ProxyUsername = source.ProxyUsername;
    BasicAuthentication = source.BasicAuthentication;
}

void TNetProxyConnectionInfo::SetHeaders(TNetHeaderList& headers) {
    // With BasicAuthentication set and no authenticator, a Basic one is built from the proxy
    // credentials and kept until the proxy changes.
    SetAuthorization(headers, "Proxy-Authorization", Authenticator, BasicAuthentication, ProxyUsername,
                     ProxyPassword);
}

}  // namespace http
