// The cookies a server sets: the Netscape form of "Set-cookie", the RFC 2109
// properties every stored cookie has, and the RFC 2965 properties of
// "Set-cookie2"; and the collection that indexes them by domain and name.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/string_list.h"

namespace http {

class TNetNetscapeCookie {
public:
    virtual ~TNetNetscapeCookie() = default;

    // Parses the text unless it is the text parsed last.
    void SetCookieText(const std::string& text);
    const std::string& CookieText() const { return cookieText_; }

    std::string CookieName, Value, Domain, Path, Expires;
    bool Secure = false;

    // 0 for the Netscape form, 1 for RFC 2109, 2 for RFC 2965.
    int InternalVersion() const { return internalVersion_; }
    void SetInternalVersion(int version) { internalVersion_ = version; }

    // The cookie written back as a Set-cookie text.
    virtual std::string ServerCookie() const;

protected:
    explicit TNetNetscapeCookie(int internalVersion) : internalVersion_(internalVersion) {}
    // Reads the properties from the attribute items ("NAME=value", the
    // names upper-cased).
    virtual void LoadProperties(const base::TStringList& items);
    virtual void SetExpires(const std::string& value) { Expires = value; }

private:
    std::string cookieText_;
    int internalVersion_;
};

class TNetCookieRFC2109 : public TNetNetscapeCookie {
public:
    TNetCookieRFC2109() : TNetNetscapeCookie(1) {}

    std::int64_t MaxAge = -1;  // -1: none
    std::string Comment, Version;

    std::string ServerCookie() const override;

protected:
    explicit TNetCookieRFC2109(int internalVersion) : TNetNetscapeCookie(internalVersion) {}
    void LoadProperties(const base::TStringList& items) override;
    // A date also gives the max-age: the whole seconds from now until then.
    void SetExpires(const std::string& value) override;
};

class TNetCookieRFC2965 : public TNetCookieRFC2109 {
public:
    TNetCookieRFC2965() : TNetCookieRFC2109(2) {}

    std::string CommentURL;
    bool Discard = false;
    std::vector<std::int32_t> PortList;  // empty: not given in a usable form

protected:
    void LoadProperties(const base::TStringList& items) override;
};

// The stored cookies, indexed by domain and then by name (both ignoring case,
// both in the order they came). Readers share the index; a change has it to
// itself. The store is bounded: a new cookie beyond either limit drops the
// oldest one of its domain or of all.
class TNetCookies {
public:
    static constexpr std::size_t MaxCookiesPerDomain = 50;
    static constexpr std::size_t MaxCookies = 3000;

    TNetCookies() = default;
    TNetCookies(const TNetCookies&) = delete;
    TNetCookies& operator=(const TNetCookies&) = delete;

    // Stores the cookie under its domain and name. A cookie of the same name
    // in that domain takes over the new one's contents instead, and the new
    // one is dropped. Returns the stored cookie.
    TNetCookieRFC2109& AddCookie(std::unique_ptr<TNetCookieRFC2109> cookie);
    // Removes every cookie whose expiry date has come.
    void RemoveExpired();
    // The "Cookie" value for a host and path: the cookies of every domain
    // found in the host whose path begins the target's, whose value is not
    // empty and, when secure, only for a secure connection.
    std::string CookieHeader(const std::string& host, const std::string& path, bool secure) const;

    int Count() const;
    // The stored cookie, or none. Valid until the collection changes.
    const TNetCookieRFC2109* Find(const std::string& domain, const std::string& name) const;
    // Every stored cookie, domain by domain, as its Set-cookie text.
    std::vector<std::string> Texts() const;

private:
    // Every domain and cookie has a stamp from one counter: ordered by
    // stamps, they stand in the order they came.
    using Stamp = std::uint64_t;
    struct Domain {
        std::string name;
        std::map<Stamp, std::unique_ptr<TNetCookieRFC2109>> cookies;
        std::unordered_map<std::string, Stamp> byName;  // upper-cased name -> cookie
    };

    const Domain* FindDomain(const std::string& name) const;
    // Removes the cookie, and its domain when that is left empty.
    void RemoveCookie(Stamp domainStamp, Stamp cookieStamp);

    mutable std::shared_mutex lock_;
    std::map<Stamp, Domain> domains_;
    std::unordered_map<std::string, Stamp> domainIndex_;  // upper-cased name -> domain
    std::map<Stamp, Stamp> ages_;                         // every cookie -> its domain, oldest first
    Stamp nextStamp_ = 0;
};

}  // namespace http
