// The cookie store of a client: takes the cookies servers set, checks them
// against the host that set them, and gives the "Cookie" line for a target.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "http/cookies.h"
#include "http/uri.h"

namespace http {

class TNetCookieManager;
using TOnManagerEvent = std::function<void(TNetCookieManager* sender, TNetCookies& cookieCollection)>;
using TOnNewCookieEvent = std::function<void(TNetCookieManager* sender, TNetCookieRFC2109& cookie, bool& accept)>;

class TNetCookieManager {
public:
    // onCreate runs once the store exists (events set later cannot see that).
    explicit TNetCookieManager(TOnManagerEvent onCreate = {});
    ~TNetCookieManager();
    TNetCookieManager(const TNetCookieManager&) = delete;
    TNetCookieManager& operator=(const TNetCookieManager&) = delete;

    TOnManagerEvent OnCreate;
    TOnManagerEvent OnDestroy;
    TOnNewCookieEvent OnNewCookie;

    TNetCookies& CookieCollection() { return cookies_; }

    // The value of a "Set-cookie" line, as set by host.
    void AddServerCookie(const std::string& cookieText, const std::string& host);
    // The value of a "Set-cookie2" line, as set by host.
    void AddServerCookie2(const std::string& cookieText, const std::string& host);
    // The "Cookie" value for a target (expired cookies are dropped first);
    // empty when no cookie applies.
    std::string GenerateCookieList(const TNetURI& target, bool secure);

    // Components that refer to this manager are told when it goes away.
    void AddFreeNotification(const void* subscriber, std::function<void()> onFree);
    void RemoveFreeNotification(const void* subscriber);

private:
    void TakeCookie(std::unique_ptr<TNetCookieRFC2109> cookie, const std::string& cookieText,
                    const std::string& host);

    TNetCookies cookies_;
    std::vector<std::pair<const void*, std::function<void()>>> freeNotifications_;
};

// Whether a cookie's domain may be set by host: a dotted address must match
// exactly; a name must end in the domain (at a dot), or, for a domain that
// begins with a dot, be one label above it.
bool CookieDomainAcceptable(const std::string& domain, const std::string& host);

}  // namespace http
