/*
 * Splits a URL into protocol, credentials, host, port, path, document, parameters and bookmark,
 * and joins them again. SetURI first turns backslashes into slashes and clears every part. Text
 * without "://" is split only into path, document and parameters. An absolute URL first has its
 * protocol, credentials, host and port taken off. GetFullURI rebuilds the text from the parts as
 * they stand, so parts changed after parsing appear in the result.
 */
#include "http/uri.h"

#include <algorithm>

#include "http/net_exceptions.h"

namespace http {
namespace {

// The first part of text before sep; text keeps what follows sep (or
// becomes empty when sep is not there).
std::string Fetch(std::string& text, const std::string& sep) {
    // Example: "user:pw" with ":" returns "user" and leaves "pw"; "host" returns "host" and leaves
    // "".
    const auto at = text.find(sep);
    std::string head;
    if (at == std::string::npos) {
        head = text;
        text.clear();
    } else {
        head = text.substr(0, at);
        text.erase(0, at + sep.size());
    }
    return head;
}

}  // namespace

TNetURI::TNetURI(const std::string& url) {
    if (!url.empty()) SetURI(url);
}

void TNetURI::SetURI(const std::string& url) {
    uri_ = url;
    std::string text = url;
    std::replace(text.begin(), text.end(), '\\', '/');
    Protocol.clear(); Host.clear(); Port.clear(); Path.clear(); Document.clear();
    Params.clear(); Bookmark.clear(); Username.clear(); Password.clear();
    IPVersion = TNetIPVersion::Net_IPv4;

    // Parameters begin at the first "?", or at the first "=" when there is no "?"; the path ends
    // at the last "/" before that point. Example: "dir/a.php?x=1" gives path prefix+"dir/",
    // document "a.php" and params "?x=1".
    auto splitPathDocumentParams = [this](const std::string& rest, const std::string& prefix) {
        std::size_t q = rest.find('?');
        if (q == std::string::npos) q = rest.find('=');
        const std::size_t slash = q == std::string::npos ? rest.rfind('/') : rest.rfind('/', q);
        const std::size_t p = slash == std::string::npos ? 0 : slash + 1;  // characters of the path
        Path = prefix + rest.substr(0, p);
        if (q == std::string::npos) {
            Document = rest;
        } else {
            Document = rest.substr(0, q);
            Params = rest.substr(q);
        }
        // The path's p characters are cut from the front, leaving only the name after the last
        // slash.
        Document.erase(0, std::min(p, Document.size()));
    };

    const bool absolute = text.find("://") != std::string::npos;
    if (!absolute) {
        splitPathDocumentParams(text, "");
    } else {
        Protocol = Fetch(text, "://");
        // The authority ends at the first slash; that slash is consumed here and returns as the
        // "/" prefix of Path.
        const auto slash = text.find('/');
        std::string authority;
        if (slash == std::string::npos) {
            authority = text;
            text.clear();
        } else {
            authority = text.substr(0, slash);
            text.erase(0, slash + 1);
        }
        // The password is whatever follows the first ":" of the credentials; a password without a
        // user name is dropped.
        if (const auto at = authority.find('@'); at != std::string::npos) {
            std::string credentials = authority.substr(0, at);
            authority.erase(0, at + 1);
            Username = Fetch(credentials, ":");
            Password = credentials;
            if (Username.empty()) Password.clear();
        }
        // The port is searched only after "]", so the colons of the address are not taken for it.
        // Example: "[::1]:8080" gives host "::1" and port "8080".
        const auto open = authority.find('[');
        const auto close = authority.find(']');
        if (open != std::string::npos && close != std::string::npos && open < close) {
            Host = authority.substr(open + 1, close - open - 1);
            const auto colon = authority.find(':', close);
            Port = colon == std::string::npos ? "" : authority.substr(colon + 1);
            // Only an IPv6 address holds a colon; "[127.0.0.1]" stays IPv4.
            if (Host.find(':') != std::string::npos) IPVersion = TNetIPVersion::Net_IPv6;
        } else {
            // Example: "example.org:81" gives host "example.org" and port "81"; any further colons
            // stay in the port.
            Host = Fetch(authority, ":");
            Port = authority;
        }
        splitPathDocumentParams(text, "/");
        if (const auto hash = Document.find('#'); hash != std::string::npos) {
            Bookmark = Document.substr(hash + 1);
            Document.erase(hash);
        }
    }
    // Otherwise the bookmark is looked for in the parameters; this also covers relative text,
    // which the branch above skips.
    if (Bookmark.empty()) {
        if (const auto hash = Params.find('#'); hash != std::string::npos) {
            Bookmark = Params.substr(hash + 1);
            Params.erase(hash);
        }
    }
}

std::string TNetURI::GetFullURI(bool withCredentials, bool withBookmark) const {
    if (Protocol.empty()) throw ENetURIException("Protocol field is empty");
    std::string result = Protocol + "://";
    if (withCredentials && !Username.empty()) {
        result += Username;
        if (!Password.empty()) result += ":" + Password;
        result += "@";
    }
    if (Host.empty()) throw ENetURIException("Host field is empty");
    // An IPv6 address keeps its brackets, or its colons would read as a port.
    result += IPVersion == TNetIPVersion::Net_IPv6 ? "[" + Host + "]" : Host;
    // An empty port and port 80 are both left out.
    if (!Port.empty() && Port != "80") result += ":" + Port;
    // Path already holds its slashes and Params its "?", so the parts are joined without
    // separators.
    result += Path + Document + Params;
    if (withBookmark && !Bookmark.empty()) result += "#" + Bookmark;
    return result;
}

std::string TNetURI::AssembledURI() {
    // Both calls throw the same way without a protocol or host, and the first one throws before
    // uri_ changes.
    uri_ = GetFullURI(true, true);
    return GetFullURI(false, false);
}

}  // namespace http
