/*
 * Runs one HTTP exchange over the client's IO handler. BuildAndSendRequest writes the request
 * head; ReadStatusLine and RetrieveHeaders read the reply head; ReadResult then picks the body
 * framing (counted, chunked or until close) from the parsed headers. The client supplies the
 * protocol version, proxy headers, cookies and status events, and ReadResultToText routes the same
 * body reading into a bounded text buffer.
 */
#include "http/http_protocol.h"

#include <cctype>

#include "base/text.h"
#include "http/bounded_stream.h"
#include "http/http_client.h"
#include "http/net_exceptions.h"
#include "http/number_text.h"

namespace http {

const char* ProtocolVersionText(TNetHTTPProtocolVersion version) {
    // Any version other than pv1_0 is sent as 1.1.
    return version == TNetHTTPProtocolVersion::pv1_0 ? "1.0" : "1.1";
}

const char* MethodText(TNetHTTPMethod method) {
    switch (method) {
    case TNetHTTPMethod::hmGet: return "GET";
    case TNetHTTPMethod::hmHead: return "HEAD";
    case TNetHTTPMethod::hmPost: return "POST";
    case TNetHTTPMethod::hmPut: return "PUT";
    case TNetHTTPMethod::hmDelete: return "DELETE";
    case TNetHTTPMethod::hmOptions: return "OPTIONS";
    case TNetHTTPMethod::hmTrace: return "TRACE";
    }
    // Reached only for a value outside the enumerators, which is sent as GET.
    return "GET";
}

int ParseStatusCode(const std::string& statusLine) {
    // For "HTTP/1.1 200 OK" the text after the first space is "200 OK" and the word before its
    // next space is "200", giving 200; "HTTP/1.1 abc" gives -1.
    const auto space = statusLine.find(' ');
    if (space == std::string::npos) return -1;
    const std::string rest = base::Trim(statusLine.substr(space + 1));
    const auto code = TryParseDecimal32(rest.substr(0, rest.find(' ')));
    return code ? *code : -1;
}

std::int64_t ParseChunkSize(const std::string& line) {
    std::size_t i = 0;
    std::uint64_t size = 0;
    for (; i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i])); ++i) {
        // Anything past 2^31 - 1 is refused; stop before 64 bits could overflow.
        if (size > 0x7FFFFFFF) throw ENetChunkSizeTooLarge();
        const char c = line[i];
        // c | 0x20 lower-cases A to F, so "1A" and "1a" both give 26.
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        size = size * 16 + static_cast<std::uint64_t>(digit);
    }
    // An empty line, or one that starts with a non-hex character, has no size.
    if (i == 0) throw ENetInvalidChunk();
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Blanks may follow the digits, and after them only a ";" extension may start: "1a ;name=v"
    // gives 26, while "1a x" is refused.
    if (i < line.size() && line[i] != ';') throw ENetInvalidChunk();
    // Checked again for the last digit: "80000000" passes the check inside the loop but ends at
    // 2^31, and is refused here.
    if (size > 0x7FFFFFFF) throw ENetChunkSizeTooLarge();
    return static_cast<std::int64_t>(size);
}

// 100 and 199 count as interim; 101 does not, and 99 divides to 0.
bool IsInterimStatus(int statusCode) { return statusCode / 100 == 1 && statusCode != 101; }

int TNetHTTPResponse::StatusCode() const { return ParseStatusCode(StatusLine); }

bool TNetHTTPResponse::KeepConnection() {
    // A closed connection is never kept, whatever the headers say.
    if (!client_.Connected()) return false;
    const std::string connection = base::Trim(Connection);
    const std::string proxyConnection = base::Trim(ProxyConnection);
    // Judged by the client's configured version: under 1.1 the connection stays unless either
    // header says close, while under 1.0 only an explicit keep-alive keeps it.
    if (client_.ProtocolVersion == TNetHTTPProtocolVersion::pv1_1)
        return !base::SameText(connection, "CLOSE") && !base::SameText(proxyConnection, "CLOSE");
    return base::SameText(connection, "KEEP-ALIVE") || base::SameText(proxyConnection, "KEEP-ALIVE");
}

void TNetHTTPProtocol::BuildAndSendRequest(const TNetURI& target) {
    // The request's own headers are rendered first; proxy headers and the cookie header are then
    // added to the same list before anything is written.
    Request.SetHeaders();
    client_.ProxyParams.SetHeaders(Request.HeaderLines);
    const std::string cookies = client_.CookieHeaderFor(target);
    if (!cookies.empty()) Request.HeaderLines.SetValues("Cookie", cookies);

    TNetIOHandler& io = *client_.IOHandler();
    // A threshold of -1 never triggers an early flush, so the whole head leaves in one send at
    // WriteBufferClose.
    io.WriteBufferOpen(-1);
    try {
        io.WriteLn(std::string(MethodText(Request.Method)) + " " + Request.TargetUrl + " HTTP/" +
                   ProtocolVersionText(client_.ProtocolVersion));
        for (const auto& line : Request.HeaderLines.Lines())
            if (!line.empty()) io.WriteLn(line);
        io.WriteLn("");
        io.WriteBufferClose();
    } catch (...) {
        // Drops the partly built head so that it is not sent ahead of a later write.
        io.WriteBufferCancel();
        throw;
    }
}

void TNetHTTPProtocol::ReadStatusLine() { Response.StatusLine = client_.IOHandler()->ReadLn(); }

std::vector<std::string> TNetHTTPProtocol::ReadHeaderBlock() {
    TNetIOHandler& io = *client_.IOHandler();
    std::vector<std::string> lines;
    std::int64_t bytes = 0;
    for (;;) {
        std::string line = io.ReadLn();
        if (line.empty()) return lines;
        // Only line lengths are counted, without terminators; the 1001st line, or a line that
        // takes the total past the byte limit, fails before it is stored.
        bytes += static_cast<std::int64_t>(line.size());
        if (static_cast<int>(lines.size()) >= MaxHeaderLines || bytes > MaxHeaderBytes)
            throw ENetHeaderBlockTooLarge();
        lines.push_back(std::move(line));
    }
}

void TNetHTTPProtocol::RetrieveHeaders() {
    Response.HeaderLines.Clear();
    // A peer that closes inside the header block fails the call: the lines
    // read so far are no response.
    for (auto& line : ReadHeaderBlock()) Response.HeaderLines.Add(std::move(line));
    Response.ProcessHeaders();
}

void TNetHTTPProtocol::ReadResult() {
    if (!Response.BodyStream) return;
    // These replies never have a body, whatever their headers announce.
    const int code = Response.StatusCode();
    // Checked before the framing below, so even a Content-Length or chunked header is not read for
    // these codes.
    if (code == 204 || code == 304) return;
    base::TStream& stream = *Response.BodyStream;
    TNetIOHandler& io = *client_.IOHandler();
    // A positive length is read as counted, before Transfer-Encoding is looked at.
    if (Response.ContentLength() >= 1) {
        // Cut short by the peer, this raises ENetConnClosedGracefully: a
        // truncated download is never reported as a good one.
        io.ReadStream(stream, Response.ContentLength());
    } else if (base::UpperCase(Response.HeaderLines.Values("Transfer-Encoding")).find("CHUNKED") !=
               std::string::npos) {
        ReadChunked(stream);
    } else if (!Response.HasContentLength()) {
        // A length of digits only is a length, even one too large to count:
        // it is refused rather than read as a body without a length.
        const std::string length = base::Trim(Response.HeaderLines.Values("Content-Length"));
        if (!length.empty() && length.find_first_not_of("0123456789") == std::string::npos)
            throw ENetContentLengthTooLarge();
        // With no length and no chunking, the body runs until the peer closes.
        io.ReadStream(stream, -1, true);
    }
}

void TNetHTTPProtocol::ReadChunked(base::TStream& stream) {
    TNetIOHandler& io = *client_.IOHandler();
    client_.DoStatus(TNetStatus::hsStatusText, "Chunk Started");
    // A size of 0 is the last chunk and ends the loop.
    std::int64_t size = ParseChunkSize(io.ReadLn());
    while (size > 0) {
        io.ReadStream(stream, size);
        // Chunk data longer than its size would otherwise be dropped unseen.
        if (!io.ReadLn().empty()) throw ENetInvalidChunk();
        size = ParseChunkSize(io.ReadLn());
    }
    // The trailer section, dropped; left unread it would start the next reply.
    ReadHeaderBlock();
}

std::string TNetHTTPProtocol::ReadResultToText() {
    TBoundedStringStream buffer;
    base::TStream* const callerStream = Response.BodyStream;
    // Swapping BodyStream makes ReadResult's framing fill the buffer instead of the caller's
    // stream.
    Response.BodyStream = &buffer;
    try {
        ReadResult();
    } catch (...) {
        Response.BodyStream = callerStream;
        throw;
    }
    Response.BodyStream = callerStream;
    return buffer.DataString();
}

}  // namespace http
