// Splitting a URL into its parts and putting them together again, and
// percent-encoding a value for a query. TNetURI encodes or decodes no part:
// every byte is kept as the caller wrote it.
#pragma once

#include <string>

#include "http/io_handler_stack.h"

namespace http {

class TNetURI {
public:
    TNetURI() = default;
    explicit TNetURI(const std::string& url);

    // Parses the text, replacing every part.
    void SetURI(const std::string& url);
    const std::string& URI() const { return uri_; }

    // The whole URL; fails with ENetURIException without protocol or host.
    std::string GetFullURI(bool withCredentials, bool withBookmark) const;
    // Stores the full form (credentials and bookmark included) as the URL
    // text and returns it without either.
    std::string AssembledURI();

    std::string Protocol, Host, Port, Path, Document, Params, Bookmark, Username, Password;
    TNetIPVersion IPVersion = TNetIPVersion::Net_IPv4;

private:
    std::string uri_;
};

// Percent-encodes text for a query value: every byte except the unreserved
// characters A-Z a-z 0-9 - . _ ~ becomes "%" and two upper-case hex digits.
std::string PercentEncode(const std::string& text);

}  // namespace http
