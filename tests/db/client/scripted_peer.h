// An in-process database server for the remote session tests: it answers
// the session requests as the protocol says (connect, reconnect, login,
// session parameters), records every request, and lets a test script the
// answer to any request, including answers no honest server gives.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "db/remote/message.h"

namespace db::testing {

// One accepted connection, seen from the peer.
class PeerConnection {
public:
    PeerConnection(int fd, const std::string& encryptionPassword);
    ~PeerConnection();

    // The next request deciphered and inflated: 1, or 0 when nothing came
    // within the time, -1 when the client closed or sent something unreadable.
    int ReadRequest(DecodedMessage& request, int timeoutMs = 10000);
    // A reply built with the codec (enciphered once the client asked for it).
    void Reply(std::uint16_t status, const Bytes& payload = {}, std::uint8_t configuredLevel = 0);
    // An error reply with the eight texts, line and column.
    void ReplyError(std::uint16_t status, const std::vector<std::string>& texts = {}, std::int32_t line = 0,
                    std::int32_t column = 0);
    void SendRaw(const Bytes& bytes);
    void Close();
    bool Encrypted() const { return encrypted_; }
    void SetEncrypted(bool on) { encrypted_ = on; }
    MessageCipher& Cipher() { return cipher_; }

private:
    bool ReceiveExact(std::uint8_t* dest, std::size_t size, int timeoutMs);

    int fd_;
    bool closed_ = false;
    bool encrypted_ = false;
    MessageCipher cipher_;
};

struct ReceivedRequest {
    int connection;  // counted from 0
    std::uint16_t code;
    std::uint8_t compression;
    Bytes payload;
};

class ScriptedPeer {
public:
    // Return true when the request was answered (or deliberately not).
    using Script = std::function<bool(PeerConnection& connection, int connectionIndex, const DecodedMessage& request)>;

    ScriptedPeer();
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    std::uint16_t Port() const { return port_; }

    // Asked first for every request; the built-in answers apply otherwise
    // (unknown requests get 11308).
    Script OnRequest;
    std::string User = "wizusr";
    std::string Password = "marlowe";
    std::string EncryptionPassword = "quillstream";
    std::uint32_t SessionId = 4711;

    std::vector<ReceivedRequest> Requests() const;
    std::vector<std::uint16_t> Codes() const;
    int Count(std::uint16_t code) const;
    int Connections() const { return connections_; }
    // Waits until the condition holds or the time passes.
    bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000) const;

private:
    void AcceptLoop();
    void Serve(int fd, int index);
    bool Answer(PeerConnection& connection, const DecodedMessage& request);

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
    std::vector<std::thread> threads_;
    std::vector<int> open_fds_;
    std::thread accept_thread_;
};

// Parameters of a reply, built in order.
Bytes Params(const std::function<void(ParamWriter&)>& build);

}  // namespace db::testing
