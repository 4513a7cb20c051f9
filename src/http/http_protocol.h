// One exchange on the wire: the request head out, the status line, header
// block and body back, with the body framing the headers announce.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/streams.h"
#include "http/header_info.h"
#include "http/uri.h"

namespace http {

enum class TNetHTTPProtocolVersion { pv1_0, pv1_1 };
enum class TNetHTTPMethod { hmGet, hmHead, hmPost, hmPut, hmDelete, hmOptions, hmTrace };
enum class TNetHTTPConnectionType { ctNormal, ctSSL, ctProxy, ctSSLProxy };

const char* ProtocolVersionText(TNetHTTPProtocolVersion version);
const char* MethodText(TNetHTTPMethod method);

class TNetCustomHTTP;

class TNetHTTPRequest : public TNetRequestHeaderInfo {
public:
    std::string TargetUrl;
    TNetHTTPMethod Method = TNetHTTPMethod::hmGet;
    base::TStream* BodySource = nullptr;  // not owned
    TNetHTTPConnectionType UseProxy = TNetHTTPConnectionType::ctNormal;
};

class TNetHTTPResponse : public TNetResponseHeaderInfo {
public:
    explicit TNetHTTPResponse(TNetCustomHTTP& client) : client_(client) {}

    std::string StatusLine;
    base::TStream* BodyStream = nullptr;  // not owned

    // Parsed from the status line on every call; -1 when it holds no number.
    int StatusCode() const;
    // Whether the connection stays open after this response.
    bool KeepConnection();

private:
    TNetCustomHTTP& client_;
};

// The status code in a status line: the word after the first space, as a
// decimal number; -1 when there is none.
int ParseStatusCode(const std::string& statusLine);

// The size in a chunk-size line: hexadecimal digits, optional blanks and an
// optional ";" extension that is ignored. Any other form raises
// ENetInvalidChunk, a size above 2^31 - 1 ENetChunkSizeTooLarge.
std::int64_t ParseChunkSize(const std::string& line);

// Whether a reply with this status code is an interim one, followed by the
// real reply to the same request (every 1xx but 101 Switching Protocols).
bool IsInterimStatus(int statusCode);

class TNetHTTPProtocol {
public:
    // A header block may hold this many lines or bytes at most.
    static constexpr int MaxHeaderLines = 1000;
    static constexpr std::int64_t MaxHeaderBytes = 1024 * 1024;

    explicit TNetHTTPProtocol(TNetCustomHTTP& client) : Response(client), client_(client) {}
    TNetHTTPProtocol(const TNetHTTPProtocol&) = delete;
    TNetHTTPProtocol& operator=(const TNetHTTPProtocol&) = delete;

    TNetHTTPRequest Request;
    TNetHTTPResponse Response;

    // Writes the request line, the header lines and the empty line in one send.
    void BuildAndSendRequest(const TNetURI& target);
    // Reads the status line into Response.StatusLine.
    void ReadStatusLine();
    // Reads the header block up to the empty line and parses it.
    void RetrieveHeaders();
    // Reads the body into Response.BodyStream (when set).
    void ReadResult();
    // Reads the body into a bounded buffer standing in for BodyStream and
    // returns what it kept; BodyStream is restored on every path.
    std::string ReadResultToText();

private:
    void ReadChunked(base::TStream& stream);
    // Header lines up to the empty line, within the header block limits.
    std::vector<std::string> ReadHeaderBlock();

    TNetCustomHTTP& client_;
};

}  // namespace http
