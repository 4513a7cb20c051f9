/*
 * Parses Set-cookie texts into cookie objects and keeps them in a bounded collection guarded by a
 * lock. SetCookieText splits the text into the name=value pair and attribute items with
 * upper-cased names, and each class's LoadProperties reads its own attributes, chained to its base
 * class. TNetCookies stores cookies per domain in maps keyed by stamps from one counter, so the
 * oldest cookie of a domain, or of the whole store, is always the first map entry. domainIndex_,
 * byName and ages_ are extra indexes that AddCookie and RemoveCookie keep in step with domains_.
 */
#include "http/cookies.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "base/date_time.h"
#include "base/text.h"
#include "http/http_dates.h"
#include "http/number_text.h"

namespace http {
namespace {

// Date values differ in days, so seconds are converted through this factor.
constexpr double kSecondsPerDay = 86400.0;

// The cookie text in items: "name=value" first, then every attribute as
// "NAME=value" (or "NAME" alone), blanks around each part trimmed.
std::vector<std::string> SplitCookieText(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const auto semicolon = text.find(';', start);
        if (semicolon == std::string::npos) break;
        items.push_back(base::Trim(std::string_view(text).substr(start, semicolon - start)));
        start = semicolon + 1;
    }
    const std::string last = base::Trim(std::string_view(text).substr(start));
    // An empty text still gives one empty item, so parts.front() in SetCookieText always exists; a
    // trailing semicolon adds no item.
    if (!last.empty() || items.empty()) items.push_back(last);
    return items;
}

std::string Attribute(const std::string& item) {
    const auto equals = item.find('=');
    // Only the name is upper-cased and the value keeps its case: "path = /A" gives "PATH=/A".
    if (equals == std::string::npos) return base::UpperCase(item);
    return base::UpperCase(base::Trim(item.substr(0, equals))) + "=" + base::Trim(item.substr(equals + 1));
}

bool HasItem(const base::TStringList& items, const char* name) { return items.IndexOf(name) >= 0; }

void AppendIfSet(std::string& text, const char* name, const std::string& value) {
    if (!value.empty()) text += std::string("; ") + name + "=" + value;
}

// The latest date an expiry may name and still be written and read back.
base::TDateTime LatestExpiry() {
    // The last second of 31 December 9999: the start of that day plus 86399/86400 of a day,
    // computed once.
    static const base::TDateTime latest = *base::TryEncodeDate(9999, 12, 31) + (kSecondsPerDay - 1) / kSecondsPerDay;
    return latest;
}

}  // namespace

void TNetNetscapeCookie::SetCookieText(const std::string& text) {
    // An empty text is always parsed again, which resets every field to its default; the path
    // becomes "/".
    if (text == cookieText_ && !text.empty()) return;
    cookieText_ = text;
    std::vector<std::string> parts = SplitCookieText(text);
    const std::string& first = parts.front();
    const auto equals = first.find('=');
    // Without '=' the whole first item is the name and the value is empty: "flag" gives name
    // "flag" and value "".
    CookieName = base::Trim(first.substr(0, equals));
    Value = equals == std::string::npos ? std::string() : base::Trim(first.substr(equals + 1));

    base::TStringList items;
    for (std::size_t i = 1; i < parts.size(); ++i) items.Add(Attribute(parts[i]));
    LoadProperties(items);
}

void TNetNetscapeCookie::LoadProperties(const base::TStringList& items) {
    // A missing path stands for the whole site, "/"; one quote is stripped from each end of a
    // given path.
    Path = items.Values("PATH");
    if (Path.empty()) {
        Path = "/";
    } else {
        if (Path.front() == '"') Path.erase(0, 1);
        if (!Path.empty() && Path.back() == '"') Path.pop_back();
    }
    // SetExpires is virtual, so an RFC 2109 cookie also derives MaxAge here.
    SetExpires(items.Values("EXPIRES"));
    Domain = items.Values("DOMAIN");
    Secure = HasItem(items, "SECURE");
}

std::string TNetNetscapeCookie::ServerCookie() const {
    std::string text = CookieName + "=" + Value;
    AppendIfSet(text, "path", Path);
    // The expiry goes with every form, so that a cookie replaced by this
    // text keeps the date it was given.
    AppendIfSet(text, "expires", Expires);
    AppendIfSet(text, "domain", Domain);
    if (Secure) text += "; secure";
    return text;
}

void TNetCookieRFC2109::SetExpires(const std::string& value) {
    Expires = value;
    if (value.empty()) return;
    // The date, taken from GMT to local time, minus now, in days, times 86400: an expiry one hour
    // ahead gives 3600, and a past date gives a negative MaxAge.
    const double seconds = (GMTToLocalDateTime(value) - NowLocal()) * kSecondsPerDay;
    MaxAge = static_cast<std::int64_t>(std::trunc(seconds));
}

void TNetCookieRFC2109::LoadProperties(const base::TStringList& items) {
    // A MAX-AGE that does not parse counts as none (-1).
    const auto maxAge = TryParseDecimal(items.Values("MAX-AGE"));
    MaxAge = maxAge ? *maxAge : -1;
    Version = items.Values("VERSION");
    Comment = items.Values("COMMENT");
    // A date given as EXPIRES overrides the max-age.
    TNetNetscapeCookie::LoadProperties(items);
    // With no EXPIRES the cookie drops to internal version 0. A max-age becomes a date from UTC
    // now: max-age 3600 adds 1/24 of a day. The cap at LatestExpiry keeps a huge max-age writable.
    if (Expires.empty()) {
        SetInternalVersion(0);
        if (MaxAge >= 0) {
            const base::TDateTime now = base::NowUtc();
            const double days = static_cast<double>(MaxAge) / kSecondsPerDay;
            Expires = DateTimeGMTToHttpStr(std::min(now + days, LatestExpiry()));
        }
    }
}

std::string TNetCookieRFC2109::ServerCookie() const {
    std::string text = TNetNetscapeCookie::ServerCookie();
    // A parsed max-age has already been turned into Expires, so this writes a MaxAge that was set
    // without a date.
    if (MaxAge >= 0 && Expires.empty()) text += "; max-age=" + std::to_string(MaxAge);
    AppendIfSet(text, "comment", Comment);
    AppendIfSet(text, "version", Version);
    return text;
}

void TNetCookieRFC2965::LoadProperties(const base::TStringList& items) {
    TNetCookieRFC2109::LoadProperties(items);
    CommentURL = items.Values("COMMENTURL");
    Discard = HasItem(items, "DISCARD");
    const std::string port = items.Values("PORT");
    PortList.clear();
    // Without PORT the list is the default 80. A quoted list is split on commas and unreadable
    // entries are skipped: "\"80, x,8080\"" gives 80 and 8080. An unquoted value leaves the list
    // empty.
    if (port.empty()) {
        PortList.push_back(80);
    } else if (port.size() >= 2 && port.front() == '"' && port.back() == '"') {
        std::string rest = port.substr(1, port.size() - 2);
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            const auto number = TryParseDecimal32(base::Trim(rest.substr(0, comma)));
            if (number) PortList.push_back(*number);
            rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        }
        if (PortList.empty()) PortList.push_back(80);
    }
}

const TNetCookies::Domain* TNetCookies::FindDomain(const std::string& name) const {
    // Domain names are looked up upper-cased, so their case never matters.
    const auto found = domainIndex_.find(base::UpperCase(name));
    return found == domainIndex_.end() ? nullptr : &domains_.at(found->second);
}

void TNetCookies::RemoveCookie(Stamp domainStamp, Stamp cookieStamp) {
    Domain& domain = domains_.at(domainStamp);
    const auto cookie = domain.cookies.find(cookieStamp);
    // Both stamps must exist. A domain goes with its last cookie, so a later cookie for that name
    // makes a fresh domain with a new stamp.
    domain.byName.erase(base::UpperCase(cookie->second->CookieName));
    domain.cookies.erase(cookie);
    ages_.erase(cookieStamp);
    if (domain.cookies.empty()) {
        domainIndex_.erase(base::UpperCase(domain.name));
        domains_.erase(domainStamp);
    }
}

TNetCookieRFC2109& TNetCookies::AddCookie(std::unique_ptr<TNetCookieRFC2109> cookie) {
    const std::unique_lock guard(lock_);
    const std::string domainKey = base::UpperCase(cookie->Domain);
    const std::string nameKey = base::UpperCase(cookie->CookieName);
    if (const auto found = domainIndex_.find(domainKey); found != domainIndex_.end()) {
        Domain& domain = domains_.at(found->second);
        // A cookie of the same name is reparsed in place from the new one's text, so it keeps its
        // stamp and its place in the age order.
        if (const auto same = domain.byName.find(nameKey); same != domain.byName.end()) {
            TNetCookieRFC2109& stored = *domain.cookies.at(same->second);
            stored.SetCookieText(cookie->ServerCookie());
            stored.SetInternalVersion(cookie->InternalVersion());
            return stored;
        }
        // A full domain drops its own oldest cookie (the lowest stamp) before the store-wide limit
        // is checked.
        if (domain.cookies.size() >= MaxCookiesPerDomain) RemoveCookie(found->second, domain.cookies.begin()->first);
    }
    // The store-wide limit then drops the oldest cookie of all, whatever its domain.
    if (ages_.size() >= MaxCookies) RemoveCookie(ages_.begin()->second, ages_.begin()->first);

    // Looked up again: making room may have removed the domain.
    Stamp domainStamp;
    if (const auto found = domainIndex_.find(domainKey); found != domainIndex_.end()) {
        domainStamp = found->second;
    } else {
        // Domain and cookie stamps come from the same counter, so no two of them are equal.
        domainStamp = nextStamp_++;
        domains_[domainStamp].name = cookie->Domain;
        domainIndex_.emplace(domainKey, domainStamp);
    }
    Domain& domain = domains_.at(domainStamp);
    const Stamp cookieStamp = nextStamp_++;
    domain.byName.emplace(nameKey, cookieStamp);
    ages_.emplace(cookieStamp, domainStamp);
    // The collection takes ownership; the returned reference is good for as long as the cookie
    // stays stored.
    return *(domain.cookies[cookieStamp] = std::move(cookie));
}

void TNetCookies::RemoveExpired() {
    // Now is taken once, so every cookie is judged against the same moment.
    const base::TDateTime now = NowLocal();
    const std::unique_lock guard(lock_);
    // Judged first, removed after: a failure while reading a date leaves
    // the index as it was.
    std::vector<std::pair<Stamp, Stamp>> expired;
    for (const auto& [domainStamp, domain] : domains_)
        for (const auto& [cookieStamp, cookie] : domain.cookies)
            if (!cookie->Expires.empty() && GMTToLocalDateTime(cookie->Expires) <= now)
                expired.emplace_back(domainStamp, cookieStamp);
    for (const auto& [domainStamp, cookieStamp] : expired) RemoveCookie(domainStamp, cookieStamp);
}

std::string TNetCookies::CookieHeader(const std::string& host, const std::string& path, bool secure) const {
    const std::shared_lock guard(lock_);
    std::vector<const TNetCookieRFC2109*> taken;
    for (const auto& [domainStamp, domain] : domains_) {
        if (domain.name.empty() || host.find(domain.name) == std::string::npos) continue;
        for (auto n = domain.cookies.rbegin(); n != domain.cookies.rend(); ++n) {
            const TNetCookieRFC2109& cookie = *n->second;
            // The cookie's path must begin the target path: "/a" applies to "/a/b" and to "/ab",
            // but "/a/b" does not apply to "/a".
            if (path.compare(0, cookie.Path.size(), cookie.Path) != 0 || cookie.Path.size() > path.size()) continue;
            if (cookie.Value.empty() || (cookie.Secure && !secure)) continue;
            taken.push_back(&cookie);
        }
    }
    std::string header;
    // Each domain's cookies were taken newest first, so reversing gives domains newest first and,
    // within each domain, cookies oldest first, as "a=1; b=2".
    for (auto c = taken.rbegin(); c != taken.rend(); ++c)
        header += (header.empty() ? "" : "; ") + (*c)->CookieName + "=" + (*c)->Value;
    return header;
}

int TNetCookies::Count() const {
    const std::shared_lock guard(lock_);
    // ages_ holds one entry per stored cookie.
    return static_cast<int>(ages_.size());
}

const TNetCookieRFC2109* TNetCookies::Find(const std::string& domain, const std::string& name) const {
    const std::shared_lock guard(lock_);
    const Domain* found = FindDomain(domain);
    if (!found) return nullptr;
    const auto cookie = found->byName.find(base::UpperCase(name));
    return cookie == found->byName.end() ? nullptr : found->cookies.at(cookie->second).get();
}

std::vector<std::string> TNetCookies::Texts() const {
    const std::shared_lock guard(lock_);
    std::vector<std::string> texts;
    for (const auto& [domainStamp, domain] : domains_)
        for (const auto& [cookieStamp, cookie] : domain.cookies) texts.push_back(cookie->ServerCookie());
    return texts;
}

}  // namespace http
