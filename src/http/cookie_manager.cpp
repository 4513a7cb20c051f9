/*
 * Takes server cookie texts, parses them as RFC 2109 or RFC 2965 cookies, and accepts a cookie
 * only if its domain fits the host that sent it. An OnNewCookie handler may then refuse each
 * cookie before it enters the collection. The Cookie line for a request comes from the collection
 * once expired entries are removed. Components that point at the manager register callbacks, which
 * run after OnDestroy when the manager is destroyed.
 */
#include "http/cookie_manager.h"

#include <algorithm>

#include "base/text.h"
#include "platform/tcp_socket.h"

namespace http {

bool CookieDomainAcceptable(const std::string& domain, const std::string& host) {
    // An address may only set cookies for itself.
    if (platform::IsDottedIPv4(host)) return domain == host;
    const auto firstDot = host.find('.');
    const std::string fromFirstDot = firstDot == std::string::npos ? std::string() : host.substr(firstDot);
    // A host given with a leading dot is compared, ignoring case, with its own part from the first
    // dot: host ".a.test" accepts ".a.test".
    if (!host.empty() && host[0] == '.' && firstDot != std::string::npos)
        return base::SameText(domain, fromFirstDot);
    if (!domain.empty() && domain[0] == '.') return domain == fromFirstDot;
    // The host's last characters, and whole labels only: "evilsite.test"
    // may not set cookies for "site.test".
    if (domain.empty() || domain.size() > host.size()) return false;
    const std::size_t start = host.size() - domain.size();
    return host.compare(start, domain.size(), domain) == 0 && (start == 0 || host[start - 1] == '.');
}

TNetCookieManager::TNetCookieManager(TOnManagerEvent onCreate) : OnCreate(std::move(onCreate)) {
    if (OnCreate) OnCreate(this, cookies_);
}

TNetCookieManager::~TNetCookieManager() {
    if (OnDestroy) OnDestroy(this, cookies_);
    // The notified may unsubscribe while being told: work on a copy.
    const auto notifications = std::move(freeNotifications_);
    for (const auto& [subscriber, onFree] : notifications) onFree();
}

void TNetCookieManager::AddServerCookie(const std::string& cookieText, const std::string& host) {
    TakeCookie(std::make_unique<TNetCookieRFC2109>(), cookieText, host);
}

void TNetCookieManager::AddServerCookie2(const std::string& cookieText, const std::string& host) {
    TakeCookie(std::make_unique<TNetCookieRFC2965>(), cookieText, host);
}

void TNetCookieManager::TakeCookie(std::unique_ptr<TNetCookieRFC2109> cookie, const std::string& cookieText,
                                   const std::string& host) {
    cookie->SetCookieText(cookieText);
    // A cookie without a domain attribute belongs to the sending host, and so passes the suffix
    // test with start 0.
    if (cookie->Domain.empty()) cookie->Domain = host;
    if (!CookieDomainAcceptable(cookie->Domain, host)) return;
    bool accept = true;
    // The handler sees the parsed cookie and may clear accept; a refused cookie is destroyed when
    // the unique_ptr goes out of scope.
    if (OnNewCookie) OnNewCookie(this, *cookie, accept);
    if (accept) cookies_.AddCookie(std::move(cookie));
}

std::string TNetCookieManager::GenerateCookieList(const TNetURI& target, bool secure) {
    // Expired cookies are removed first, so they never reach the header.
    cookies_.RemoveExpired();
    return cookies_.CookieHeader(target.Host, target.Path, secure);
}

void TNetCookieManager::AddFreeNotification(const void* subscriber, std::function<void()> onFree) {
    // Registering again replaces the earlier callback, so each subscriber has at most one.
    RemoveFreeNotification(subscriber);
    freeNotifications_.emplace_back(subscriber, std::move(onFree));
}

void TNetCookieManager::RemoveFreeNotification(const void* subscriber) {
    freeNotifications_.erase(std::remove_if(freeNotifications_.begin(), freeNotifications_.end(),
                                            [&](const auto& n) { return n.first == subscriber; }),
                             freeNotifications_.end());
}

}  // namespace http
