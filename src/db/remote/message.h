// The remote protocol's message codec, used by the client and the server:
// the 27-byte header, the parameter list, compression and encipherment.
//
// Message layout (all integers little-endian):
//   offset  0, 16 bytes: MD5 digest of the sender's engine signature
//   offset 16,  4 bytes: total length, header included, a multiple of 8
//   offset 20,  1 byte : compression byte (level used; + configured level x 10
//                        when the two differ)
//   offset 21,  2 bytes: request code (request) or status (reply)
//   offset 23,  4 bytes: payload length as sent (after compression)
//   offset 27,  n bytes: payload, then 0 to 7 fill bytes up to the total
// The payload is a list of parameters: 4-byte length, then that many bytes.
// With encryption on, (total - 20) div 8 blocks from offset 20 are
// enciphered, Blowfish-CBC with a zero vector per message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/little_endian.h"
#include "db/engine/table_cipher.h"

namespace db {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kMessageHeaderSize = 27;
inline constexpr std::size_t kCipherRegionOffset = 20;
// No message, sent or received, compressed or not, is larger than this.
inline constexpr std::uint32_t kMaxMessageSize = 64u * 1024 * 1024;
// Sockets move at most this much per call; buffers grow in these steps.
inline constexpr std::size_t kTransferPieceSize = 65536;

inline constexpr std::int64_t kProtocolVersion = 42600;
inline constexpr std::uint32_t kProtocolBuild = 3;
// Servers from this version on send a build number in the connect reply.
inline constexpr std::int64_t kBuildNumberVersion = 42300;
// Peers from this version on take small payloads uncompressed or at level 1.
inline constexpr std::int64_t kSmallPayloadVersion = 41100;
// Servers from this version on send line and column with an error.
inline constexpr std::int64_t kErrorPositionVersion = 40900;
// The server's fixed identification text in the connect reply (11 bytes).
inline constexpr char kServerIdentification[] = "TABULA 4.26";
inline constexpr char kDefaultEngineSignature[] = "TABULA_SIG";

// A received frame that breaks the rules (bad signature, impossible
// lengths): the connection it came on cannot be trusted any more.
class ERemoteFrame : public base::Exception {
public:
    using base::Exception::Exception;
};

struct MessageHeader {
    Digest Signature{};
    std::uint32_t TotalLength = 0;
    std::uint8_t Compression = 0;
    std::uint16_t Code = 0;  // request code or reply status
    std::uint32_t PayloadLength = 0;

    static MessageHeader Read(const std::uint8_t* bytes);
    void Write(std::uint8_t* bytes) const;
};

// Total message length for a payload of this many bytes.
std::uint32_t MessageLength(std::size_t payloadSize);
// True when a received total length is one a message may have.
bool ValidTotalLength(std::uint32_t total);
// True when the 16 bytes are the digest of our own signature or of the
// default one.
bool SignatureAccepted(const std::uint8_t* digest, const Digest& own);

// Builds a payload parameter by parameter.
class ParamWriter {
public:
    void Add(const void* data, std::size_t size);
    void AddText(const std::string& text) { Add(text.data(), text.size()); }
    void AddBytes(const Bytes& bytes) { Add(bytes.data(), bytes.size()); }
    template <typename T>
    void AddValue(T value);  // one fixed-width parameter, little-endian
    void AddU8(std::uint8_t v) { AddValue(v); }
    void AddBool(bool v) { AddValue<std::uint8_t>(v ? 1 : 0); }
    void AddU16(std::uint16_t v) { AddValue(v); }
    void AddU32(std::uint32_t v) { AddValue(v); }
    void AddI32(std::int32_t v) { AddValue(v); }
    void AddI64(std::int64_t v) { AddValue(v); }
    void AddDouble(double v) { AddValue(v); }

    const Bytes& Payload() const { return payload_; }
    Bytes& Payload() { return payload_; }
    void Clear() { payload_.clear(); }

private:
    Bytes payload_;
};

// Reads a payload's parameters strictly in order. A parameter that claims
// more than is left, a read past the last one, or a fixed-width item whose
// parameter has another length raises 15002; nothing is copied past a
// destination.
class ParamReader {
public:
    ParamReader() = default;
    ParamReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit ParamReader(const Bytes& payload) : ParamReader(payload.data(), payload.size()) {}

    // Exactly `width` bytes into dest.
    void Read(void* dest, std::size_t width);
    template <typename T>
    T Value();
    std::uint8_t U8() { return Value<std::uint8_t>(); }
    bool Bool() { return U8() != 0; }
    std::uint16_t U16() { return Value<std::uint16_t>(); }
    std::uint32_t U32() { return Value<std::uint32_t>(); }
    std::int32_t I32() { return Value<std::int32_t>(); }
    std::int64_t I64() { return Value<std::int64_t>(); }
    double Double() { return Value<double>(); }
    // A parameter of any length.
    std::string Text();
    Bytes Block();

    bool AtEnd() const { return pos_ >= size_; }
    std::size_t Remaining() const { return size_ - pos_; }

private:
    // The next parameter's bytes; advances past it.
    const std::uint8_t* Next(std::size_t& length);

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t pos_ = 0;
};

// The engine's hooks that replace the built-in cipher and compressor.
struct MessageHooks {
    // Receives the 16 key bytes, returns the cipher state.
    std::function<void(const std::uint8_t* key, std::size_t keyLength, Bytes& state)> OnCryptoInit;
    // Transform one 8-byte block in place.
    std::function<void(Bytes& state, std::uint8_t* block)> OnEncryptBlock;
    std::function<void(Bytes& state, std::uint8_t* block)> OnDecryptBlock;
    // Called after each message.
    std::function<void(Bytes& state)> OnCryptoReset;
    // Return false when the data cannot be (de)compressed.
    std::function<bool(const std::uint8_t* in, std::size_t inBytes, int level, Bytes& out)> OnCompress;
    std::function<bool(const std::uint8_t* in, std::size_t inBytes, Bytes& out)> OnDecompress;

    bool HasCipher() const { return OnEncryptBlock && OnDecryptBlock; }
    bool HasCompressor() const { return OnCompress && OnDecompress; }
};

// The cipher of one session: Blowfish-CBC keyed with the password's digest,
// or the engine's cipher hooks when assigned.
class MessageCipher {
public:
    explicit MessageCipher(const std::string& password, MessageHooks hooks = {});
    ~MessageCipher();
    MessageCipher(const MessageCipher&) = delete;
    MessageCipher& operator=(const MessageCipher&) = delete;

    // Whole 8-byte blocks of the buffer, as one message (fresh chain).
    void Encipher(std::uint8_t* data, std::size_t size);
    void Decipher(std::uint8_t* data, std::size_t size);
    // The message region from offset 20 of a whole message.
    void EncipherMessage(Bytes& message);
    void DecipherMessage(Bytes& message);

private:
    MessageHooks hooks_;
    Bytes hook_state_;
    std::unique_ptr<TableCipher> blowfish_;
};

// Compression levels and the compression byte.
std::uint8_t LevelForPayload(std::uint8_t configured, std::size_t payloadSize, std::int64_t peerVersion);
std::uint8_t CompressionByte(std::uint8_t used, std::uint8_t configured);
std::uint8_t LevelUsed(std::uint8_t compressionByte);
std::uint8_t ConfiguredLevel(std::uint8_t compressionByte);

// zlib (or the hooks); failures raise 15001 and 15002. Inflating stops at
// kMaxMessageSize.
Bytes Compress(const Bytes& payload, int level, const MessageHooks& hooks = {});
Bytes Decompress(const std::uint8_t* data, std::size_t size, const MessageHooks& hooks = {});

// The computer name a client sends in CONNECTPARAMS and RECONNECT: the host
// name up to its first ".", upper-cased (a to z), at most 15 characters,
// directly followed by the decimal process identifier.
std::string ClientIdentification(const std::string& hostName, std::uint32_t processId);

// Settings a side builds and reads its messages with.
struct CodecSettings {
    Digest Signature = Md5(kDefaultEngineSignature);
    std::uint8_t ConfiguredLevel = 0;
    std::int64_t PeerVersion = kProtocolVersion;
    MessageHooks Hooks;
};

// A whole message ready to send: compressed when the level says so, header
// written, filled, enciphered when a cipher is given.
struct BuiltMessage {
    Bytes Message;
    MessageHeader Header;  // as built, before encipherment
};
BuiltMessage BuildMessage(std::uint16_t code, const Bytes& payload, const CodecSettings& settings,
                          MessageCipher* cipher);

// A received whole message (its 16 + 4 first bytes already checked with
// SignatureAccepted and ValidTotalLength) turned into its header and plain
// payload: deciphered when a cipher is given, the payload length checked
// (ERemoteFrame), inflated when compressed (15002).
struct DecodedMessage {
    MessageHeader Header;
    Bytes Payload;
};
DecodedMessage DecodeMessage(Bytes message, MessageCipher* cipher, const MessageHooks& hooks = {});

template <typename T>
void ParamWriter::AddValue(T value) {
    std::uint8_t bytes[sizeof(T)];
    base::PutLE<T>(bytes, value);
    Add(bytes, sizeof bytes);
}

template <typename T>
T ParamReader::Value() {
    std::uint8_t bytes[sizeof(T)];
    Read(bytes, sizeof bytes);
    return base::GetLE<T>(bytes);
}

}  // namespace db
