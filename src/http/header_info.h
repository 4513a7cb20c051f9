// The header records: typed header fields and their conversion to and from
// a list of header lines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/date_time.h"
#include "http/authentication.h"
#include "http/header_list.h"

namespace http {

// Width at which the records fold the lines they write.
constexpr int kHeaderFoldLength = 1024;

class TNetEntityHeaderInfo {
public:
    TNetEntityHeaderInfo();
    virtual ~TNetEntityHeaderInfo() = default;

    std::string CacheControl, Connection, ContentEncoding, ContentLanguage, ContentType, ContentVersion, Pragma;
    std::uint32_t ContentRangeStart = 0, ContentRangeEnd = 0, ContentRangeInstanceLength = 0;
    base::TDateTime Date = 0, Expires = 0, LastModified = 0;
    TNetHeaderList CustomHeaders{kHeaderFoldLength};
    TNetHeaderList HeaderLines{kHeaderFoldLength};

    // 64-bit: a body may be larger than 2 GiB.
    std::int64_t ContentLength() const { return contentLength_; }
    // Also tells whether the length is known (any value >= 0).
    void SetContentLength(std::int64_t value);
    bool HasContentLength() const { return hasContentLength_; }

    // Back to the initial values.
    virtual void Clear();
    // Rebuilds HeaderLines from the fields.
    virtual void SetHeaders();
    // Reads the fields from HeaderLines.
    virtual void ProcessHeaders();

    void Assign(const TNetEntityHeaderInfo& source);

private:
    std::int64_t contentLength_ = -1;
    bool hasContentLength_ = false;
};

class TNetRequestHeaderInfo : public TNetEntityHeaderInfo {
public:
    TNetRequestHeaderInfo();

    std::string Accept, AcceptCharSet, AcceptEncoding, AcceptLanguage, Host, From, Password, Referer, UserAgent,
        Username, ProxyConnection;
    bool BasicAuthentication = false;
    std::unique_ptr<TNetAuthentication> Authenticator;

    void Clear() override;
    void SetHeaders() override;

    // Copies only the fields a caller sets on a request.
    void AssignRequest(const TNetRequestHeaderInfo& source);
};

class TNetResponseHeaderInfo : public TNetEntityHeaderInfo {
public:
    TNetResponseHeaderInfo();

    std::string Location, ProxyConnection, Server;
    TNetHeaderList ProxyAuthenticate{kHeaderFoldLength};
    TNetHeaderList WWWAuthenticate{kHeaderFoldLength};

    void Clear() override;
    void ProcessHeaders() override;
};

class TNetProxyConnectionInfo {
public:
    bool BasicAuthentication = false;
    std::string ProxyPassword, ProxyUsername;
    std::unique_ptr<TNetAuthentication> Authenticator;

    const std::string& ProxyServer() const { return proxyServer_; }
    // Another server (ignoring case) or port frees the authenticator.
    void SetProxyServer(const std::string& server);
    std::int32_t ProxyPort() const { return proxyPort_; }
    void SetProxyPort(std::int32_t port);

    void Clear();
    void Assign(const TNetProxyConnectionInfo& source);
    // Adds "Proxy-Authorization" when an authenticator gives a value.
    void SetHeaders(TNetHeaderList& headers);

private:
    std::string proxyServer_;
    std::int32_t proxyPort_ = 0;
};

}  // namespace http
