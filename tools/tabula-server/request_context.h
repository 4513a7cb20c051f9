// What a request handler works with: the server, the connection's session,
// the request's parameters and the reply being built.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/exception.h"
#include "db/remote/message.h"
#include "session_table.h"

namespace tabula_server {

class Server;

// A request whose parameters break the rules (missing, of the wrong width):
// the connection it came on is closed.
class EMalformedRequest : public base::Exception {
public:
    using base::Exception::Exception;
};

// The request's parameters, read in order; every reading fault is
// EMalformedRequest.
class RequestParams {
public:
    explicit RequestParams(const db::Bytes& payload) : reader_(payload) {}

    std::uint8_t U8() { return Guard([&] { return reader_.U8(); }); }
    bool Bool() { return Guard([&] { return reader_.Bool(); }); }
    std::uint16_t U16() { return Guard([&] { return reader_.U16(); }); }
    std::uint32_t U32() { return Guard([&] { return reader_.U32(); }); }
    std::int32_t I32() { return Guard([&] { return reader_.I32(); }); }
    std::int64_t I64() { return Guard([&] { return reader_.I64(); }); }
    std::string Text() { return Guard([&] { return reader_.Text(); }); }
    db::Bytes Block() { return Guard([&] { return reader_.Block(); }); }
    void Read(void* dest, std::size_t width) {
        Guard([&] {
            reader_.Read(dest, width);
            return 0;
        });
    }
    bool AtEnd() const { return reader_.AtEnd(); }

private:
    template <class Read>
    auto Guard(Read read) -> decltype(read()) {
        try {
            return read();
        } catch (const base::Exception& e) {
            throw EMalformedRequest(e.Message());
        }
    }

    db::ParamReader reader_;
};

struct RequestContext {
    Server& Owner;
    std::uint64_t Connection;     // the connection's number in the log
    std::string PeerAddress;      // the client's address, without port
    std::shared_ptr<ServerSession>& Session;  // none before connect or reconnect
    std::uint64_t& Attachment;
    db::MessageCipher& Cipher;
    std::uint16_t Code;
    RequestParams& In;
    db::ParamWriter Out;
    // The connection ends once the reply (if any) has gone out.
    bool CloseAfter = false;
};


}  // namespace tabula_server
