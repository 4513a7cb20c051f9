// The failures of the HTTP download client, named for their causes.
#pragma once

#include <string>

#include "base/exception.h"

namespace http {

class ENetException : public base::Exception {
public:
    using Exception::Exception;
};

#define VESTARO_NET_EXCEPTION(Name, Base, Text)              \
    class Name : public Base {                               \
    public:                                                  \
        Name() : Base(Text) {}                               \
        explicit Name(std::string message) : Base(std::move(message)) {} \
    };

VESTARO_NET_EXCEPTION(ENetConnClosedGracefully, ENetException, "Connection Closed Gracefully.")
VESTARO_NET_EXCEPTION(ENetReadTimeout, ENetException, "Read Timeout")
VESTARO_NET_EXCEPTION(ENetConnectTimeout, ENetException, "Connect timed out.")
VESTARO_NET_EXCEPTION(ENetConnectException, ENetException, "")
VESTARO_NET_EXCEPTION(ENetNotConnected, ENetException, "Not Connected")
VESTARO_NET_EXCEPTION(ENetAlreadyConnected, ENetException, "Already connected.")
VESTARO_NET_EXCEPTION(ENetReadLnMaxLineLengthExceeded, ENetException, "Max line length exceeded.")
VESTARO_NET_EXCEPTION(ENetTooMuchDataInBuffer, ENetException, "Too much data in buffer.")
VESTARO_NET_EXCEPTION(ENetNotEnoughDataInBuffer, ENetException, "Not enough data in buffer.")
VESTARO_NET_EXCEPTION(ENetCouldNotBindSocket, ENetException,
                      "Could not bind socket. Address and port are already in use.")
VESTARO_NET_EXCEPTION(ENetInvalidPortRange, ENetException, "")
VESTARO_NET_EXCEPTION(ENetCanNotBindPortInRange, ENetException, "")
VESTARO_NET_EXCEPTION(ENetIPVersionUnsupported, ENetException,
                      "The requested IPVersion / Address family is not supported.")
VESTARO_NET_EXCEPTION(ENetIOHandlerPropInvalid, ENetException, "IOHandler value is not valid")
VESTARO_NET_EXCEPTION(ENetUnknownProtocol, ENetException, "")
VESTARO_NET_EXCEPTION(ENetURIException, ENetException, "")
VESTARO_NET_EXCEPTION(ENetFailedToRetreiveTimeZoneInfo, ENetException,
                      "Failed attempting to retrieve time zone information.")

// Replies that break the protocol.
VESTARO_NET_EXCEPTION(ENetReplyError, ENetException, "")
VESTARO_NET_EXCEPTION(ENetReplyRFCError, ENetReplyError, "")
// A header block beyond the size a reply may have.
VESTARO_NET_EXCEPTION(ENetHeaderBlockTooLarge, ENetReplyRFCError, "Response header block too large.")
// A chunk announced larger than a body chunk may be.
VESTARO_NET_EXCEPTION(ENetChunkSizeTooLarge, ENetReplyRFCError, "Chunk size too large.")
// A chunk-size line of another form, or chunk data not ended by a line end.
VESTARO_NET_EXCEPTION(ENetInvalidChunk, ENetReplyRFCError, "Invalid chunked body.")
// A Content-Length of digits beyond any file size.
VESTARO_NET_EXCEPTION(ENetContentLengthTooLarge, ENetReplyRFCError, "Content length too large.")
// A server that keeps sending interim (1xx) replies instead of an answer.
VESTARO_NET_EXCEPTION(ENetTooManyInterimReplies, ENetReplyRFCError, "Too many interim responses.")
// A URL holding a character that would break the request head.
VESTARO_NET_EXCEPTION(ENetInvalidURLCharacter, ENetURIException, "URL contains a line break or NUL character.")

#undef VESTARO_NET_EXCEPTION

// A reply whose status code the caller did not accept: the message is the
// status line, BodyText the (bounded) body of that reply.
class ENetHTTPProtocolException : public ENetReplyRFCError {
public:
    ENetHTTPProtocolException(std::string statusLine, int statusCode, std::string bodyText)
        : ENetReplyRFCError(std::move(statusLine)), StatusCode(statusCode), BodyText(std::move(bodyText)) {}
    int StatusCode;
    std::string BodyText;
};

// "Socket Error # %d" + CR LF + the text of the code (empty when unlisted).
class ENetSocketError : public ENetException {
public:
    explicit ENetSocketError(int code);
    int LastError;
};

class ENetNotASocket : public ENetSocketError {
public:
    ENetNotASocket() : ENetSocketError(10038) {}
};

// The text of a Windows socket error number, empty when it has none.
std::string SocketErrorText(int code);

// Raises ENetNotASocket for 10038, ENetSocketError for any other code.
[[noreturn]] void RaiseSocketError(int code);

}  // namespace http
