// A client that speaks the remote protocol message by message, built on the
// shared codec, so tests can send exactly the requests they mean (also
// wrong ones) and look at every reply.
#pragma once

#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "db/remote/message.h"
#include "db/remote/message_transport.h"
#include "db/remote/request_codes.h"
#include "platform/tcp_socket.h"

class WireClient {
public:
    // The password keys the cipher for message bodies once encryption is on; the credential block
    // uses its own cipher, built in CredentialPayload.
    explicit WireClient(std::uint16_t port, std::string password = "quillstream")
        : cipher_(password) {
        socket_.Open();
        // Only a return of 0 from the socket's Connect counts as connected.
        connected_ = socket_.Connect("127.0.0.1", port) == 0;
    }

    bool Connected() const { return connected_; }
    platform::TcpSocket& Socket() { return socket_; }
    std::uint32_t SessionId() const { return session_; }
    std::uint32_t RepliesReceived() const { return replies_; }

    // Encipher requests after the handshake (and decipher replies).
    void SetEncrypted(bool on) { encrypted_ = on; }
    void SetCompression(std::uint8_t level) { settings_.ConfiguredLevel = level; }

    bool SendRaw(const db::Bytes& bytes) { return db::SendAll(socket_, bytes.data(), bytes.size()); }
    bool Send(std::uint16_t code, const db::Bytes& payload = {}) {
        // Connect and reconnect messages are never enciphered, even when encrypted_ is already
        // set.
        const bool handshake = code == db::REQUEST_CONNECTPARAMS || code == db::REQUEST_RECONNECT;
        return SendRaw(db::BuildMessage(code, payload, settings_, encrypted_ && !handshake ? &cipher_ : nullptr).Message);
    }
    // The next reply, or nothing when the connection closed or 5 s passed.
    std::optional<db::DecodedMessage> Receive(bool handshake = false, int seconds = 5) {
        try {
            // Any base::Exception thrown while reading or decoding becomes nullopt, so a timeout
            // and a closed connection look the same to callers.
            db::Bytes raw = db::ReceiveMessage(socket_, db::Md5(db::kDefaultEngineSignature),
                                               std::chrono::steady_clock::now() + std::chrono::seconds(seconds));
            // The undecoded frame is kept so tests can check header bytes exactly as the server
            // sent them.
            lastRaw_ = raw;
            auto reply = db::DecodeMessage(std::move(raw), encrypted_ && !handshake ? &cipher_ : nullptr);
            // Handshake replies are left out of replies_, the count that tests pass to Reconnect
            // as received.
            if (!handshake) ++replies_;
            return reply;
        } catch (const base::Exception&) {
            return std::nullopt;
        }
    }
    std::optional<db::DecodedMessage> Request(std::uint16_t code, const db::Bytes& payload = {}) {
        if (!Send(code, payload)) return std::nullopt;
        // A connect or reconnect reply is read as a handshake: it is not deciphered and not
        // counted.
        return Receive(code == db::REQUEST_CONNECTPARAMS || code == db::REQUEST_RECONNECT);
    }
    const db::Bytes& LastRaw() const { return lastRaw_; }

    // True when the server closed the connection (within 5 s).
    bool Closed() {
        // Only readiness within 5000 ms leads to a read; a read of zero or fewer bytes means the
        // peer closed. If data arrives instead, one byte is consumed and the result is false.
        if (socket_.WaitReadable(5000) != 1) return false;
        char byte;
        int error = 0;
        return socket_.Receive(&byte, 1, error) <= 0;
    }

    static db::Bytes ConnectPayload(std::int64_t version = db::kProtocolVersion, bool encryption = false,
                                    const std::string& computer = "TESTPC4242") {
        db::ParamWriter w;
        w.AddI64(version);
        w.AddBool(encryption);
        w.AddText(computer);
        w.AddU32(77);
        return w.Payload();
    }
    // The reply's status; 0xFFFF when there was none.
    std::uint16_t Connect(bool encryption = false, std::int64_t version = db::kProtocolVersion) {
        const auto reply = Request(db::REQUEST_CONNECTPARAMS, ConnectPayload(version, encryption));
        if (!reply) return 0xFFFF;
        if (reply->Header.Code == 0) {
            db::ParamReader r(reply->Payload);
            session_ = r.U32();
            // Encryption starts only after a successful handshake, so the connect request and its
            // reply stay plain.
            encrypted_ = encryption;
        }
        return reply->Header.Code;
    }
    std::uint16_t Reconnect(std::uint32_t id, bool encryption, std::optional<std::uint32_t> received,
                            const std::string& computer = "TESTPC4242") {
        db::ParamWriter w;
        w.AddI64(db::kProtocolVersion);
        w.AddU32(id);
        w.AddBool(encryption);
        w.AddText(computer);
        w.AddU32(78);
        // With received empty, the last parameter is left out and replies_ keeps its value.
        if (received) w.AddU32(*received);
        const auto reply = Request(db::REQUEST_RECONNECT, w.Payload());
        if (!reply) return 0xFFFF;
        if (reply->Header.Code == 0) {
            session_ = id;
            encrypted_ = encryption;
            // Counting goes on from the given number instead of from zero.
            if (received) replies_ = *received;
        }
        return reply->Header.Code;
    }
    // The credential block: lengths and texts, zeros to a multiple of 8,
    // enciphered with the cipher of the given password.
    static db::Bytes CredentialPayload(const std::string& user, const std::string& password,
                                       const std::string& cipherPassword = "quillstream") {
        db::Bytes block;
        // Each length is a single byte; the cast keeps only the low 8 bits.
        block.push_back(static_cast<std::uint8_t>(user.size()));
        block.insert(block.end(), user.begin(), user.end());
        block.push_back(static_cast<std::uint8_t>(password.size()));
        block.insert(block.end(), password.begin(), password.end());
        // Example: "ADMIN" and "secret" give 1+5+1+6 = 13 bytes, which are padded with zeros to
        // 16.
        block.resize((block.size() + 7) / 8 * 8, 0);
        db::MessageCipher cipher(cipherPassword);
        cipher.Encipher(block.data(), block.size());
        db::ParamWriter w;
        // The prefix is the padded size; the login tests change it or the block to get refusals.
        w.AddU32(static_cast<std::uint32_t>(block.size()));
        w.AddBytes(block);
        return w.Payload();
    }
    std::uint16_t Login(const std::string& user, const std::string& password) {
        const auto reply = Request(db::REQUEST_LOGIN, CredentialPayload(user, password));
        return reply ? reply->Header.Code : 0xFFFF;
    }
    static db::Bytes SessionParamsPayload() {
        db::ParamWriter w;
        w.AddBool(false);
        w.AddBool(false);
        w.AddU8(15);
        // The fourth field is two bytes wide here; the hostile-message test sends it as four to
        // make the request malformed.
        w.AddU16(100);
        w.AddU8(0);
        w.AddU16(20);
        return w.Payload();
    }
    // Returns the reply's header code, or 0xFFFF when no reply came, the same as Login.
    std::uint16_t Status(std::uint16_t code, const db::Bytes& payload = {}) {
        const auto reply = Request(code, payload);
        return reply ? reply->Header.Code : 0xFFFF;
    }

private:
    platform::TcpSocket socket_;
    bool connected_ = false;
    db::MessageCipher cipher_;
    db::CodecSettings settings_;
    bool encrypted_ = false;
    std::uint32_t session_ = 0;
    std::uint32_t replies_ = 0;
    db::Bytes lastRaw_;
};
