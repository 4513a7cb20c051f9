/*
 * Turns a code and a parameter payload into a whole protocol message, and turns a received message
 * back into a code and payload. BuildMessage picks a compression level from the payload size and
 * the peer version, compresses through zlib or the engine hooks, writes the header, zero-fills to
 * a multiple of 8 and enciphers from offset 20. DecodeMessage undoes these steps in reverse order,
 * deciphering before the header is read. ParamWriter and ParamReader frame each parameter with a
 * 4-byte length, and the reader checks every length against what is left. MessageCipher holds
 * per-session state, either a Blowfish object or the hooks' state.
 */
#include "db/remote/message.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "db/engine/engine_error.h"

namespace db {
namespace {

// Offsets of the header fields.
constexpr std::size_t kTotalLengthAt = 16;
constexpr std::size_t kCompressionAt = 20;
constexpr std::size_t kCodeAt = 21;
constexpr std::size_t kPayloadLengthAt = 23;

// This is the cipher block size; message lengths are rounded up to it as well.
constexpr std::size_t kBlockSize = 8;
// For peers that accept it, payloads up to 16 bytes go uncompressed and payloads up to 1024 bytes
// go at level 1.
constexpr std::size_t kSmallPayload = 16;
constexpr std::size_t kMediumPayload = 1024;

// Malformed parameters and failed inflation share this one error.
[[noreturn]] void RaiseUncompress() { throw ETabulaEngineError(TABULA_UNCOMPRESS); }

}  // namespace

MessageHeader MessageHeader::Read(const std::uint8_t* bytes) {
    MessageHeader h;
    std::memcpy(h.Signature.data(), bytes, h.Signature.size());
    h.TotalLength = base::GetLE<std::uint32_t>(bytes + kTotalLengthAt);
    h.Compression = bytes[kCompressionAt];
    h.Code = base::GetLE<std::uint16_t>(bytes + kCodeAt);
    h.PayloadLength = base::GetLE<std::uint32_t>(bytes + kPayloadLengthAt);
    return h;
}

void MessageHeader::Write(std::uint8_t* bytes) const {
    std::memcpy(bytes, Signature.data(), Signature.size());
    base::PutLE<std::uint32_t>(bytes + kTotalLengthAt, TotalLength);
    bytes[kCompressionAt] = Compression;
    base::PutLE<std::uint16_t>(bytes + kCodeAt, Code);
    base::PutLE<std::uint32_t>(bytes + kPayloadLengthAt, PayloadLength);
}

std::uint32_t MessageLength(std::size_t payloadSize) {
    const std::size_t raw = kMessageHeaderSize + payloadSize;
    // A 10-byte payload gives 27+10=37, which rounds up to 40, leaving 3 fill bytes.
    return static_cast<std::uint32_t>((raw + kBlockSize - 1) / kBlockSize * kBlockSize);
}

bool ValidTotalLength(std::uint32_t total) {
    // A header-only length of 27 fails the multiple-of-8 test, so the smallest accepted total is
    // 32.
    return total >= kMessageHeaderSize && total % kBlockSize == 0 && total <= kMaxMessageSize;
}

bool SignatureAccepted(const std::uint8_t* digest, const Digest& own) {
    // The default signature's digest is computed once and is accepted alongside the session's own.
    static const Digest fallback = Md5(kDefaultEngineSignature);
    return std::equal(own.begin(), own.end(), digest) || std::equal(fallback.begin(), fallback.end(), digest);
}

void ParamWriter::Add(const void* data, std::size_t size) {
    const std::size_t at = payload_.size();
    // An empty parameter still takes its 4 length bytes.
    payload_.resize(at + 4 + size);
    base::PutLE<std::uint32_t>(payload_.data() + at, static_cast<std::uint32_t>(size));
    // Skipping the copy for size 0 keeps the possibly null data pointer of an empty buffer out of
    // memcpy.
    if (size != 0) std::memcpy(payload_.data() + at + 4, data, size);
}

const std::uint8_t* ParamReader::Next(std::size_t& length) {
    if (Remaining() < 4) RaiseUncompress();
    const std::uint32_t claimed = base::GetLE<std::uint32_t>(data_ + pos_);
    // Comparing against Remaining() - 4, which is at least 4 here, avoids the wrap that pos_ + 4 +
    // claimed could suffer for a claim near 2^32.
    if (claimed > Remaining() - 4) RaiseUncompress();
    const std::uint8_t* bytes = data_ + pos_ + 4;
    pos_ += 4 + claimed;
    length = claimed;
    return bytes;
}

void ParamReader::Read(void* dest, std::size_t width) {
    std::size_t length = 0;
    const std::uint8_t* bytes = Next(length);
    // An I32 read of an 8-byte parameter raises here instead of truncating.
    if (length != width) RaiseUncompress();
    if (width != 0) std::memcpy(dest, bytes, width);
}

std::string ParamReader::Text() {
    std::size_t length = 0;
    const std::uint8_t* bytes = Next(length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

Bytes ParamReader::Block() {
    std::size_t length = 0;
    const std::uint8_t* bytes = Next(length);
    return Bytes(bytes, bytes + length);
}

MessageCipher::MessageCipher(const std::string& password, MessageHooks hooks) : hooks_(std::move(hooks)) {
    const Digest key = Md5(password);
    // The hooks are used only when both block hooks are set; OnCryptoInit is optional and may fill
    // hook_state_.
    if (hooks_.HasCipher()) {
        if (hooks_.OnCryptoInit) hooks_.OnCryptoInit(key.data(), key.size(), hook_state_);
    } else {
        blowfish_ = std::make_unique<TableCipher>(key);
    }
}

MessageCipher::~MessageCipher() = default;

void MessageCipher::Encipher(std::uint8_t* data, std::size_t size) {
    if (blowfish_) {
        blowfish_->Encipher(data, size);
        return;
    }
    // The hooks transform each whole 8-byte block and leave a partial tail plain; OnCryptoReset,
    // if set, runs after each buffer.
    for (std::size_t at = 0; at + kBlockSize <= size; at += kBlockSize) hooks_.OnEncryptBlock(hook_state_, data + at);
    if (hooks_.OnCryptoReset) hooks_.OnCryptoReset(hook_state_);
}

void MessageCipher::Decipher(std::uint8_t* data, std::size_t size) {
    if (blowfish_) {
        blowfish_->Decipher(data, size);
        return;
    }
    for (std::size_t at = 0; at + kBlockSize <= size; at += kBlockSize) hooks_.OnDecryptBlock(hook_state_, data + at);
    if (hooks_.OnCryptoReset) hooks_.OnCryptoReset(hook_state_);
}

// The 16 digest bytes and the total length stay plain, and so does what is
// left after the last whole block.
void MessageCipher::EncipherMessage(Bytes& message) {
    // For a 40-byte message, (40-20) div 8 = 2 blocks, bytes 20 to 35, are enciphered.
    if (message.size() <= kCipherRegionOffset) return;
    Encipher(message.data() + kCipherRegionOffset, message.size() - kCipherRegionOffset);
}

void MessageCipher::DecipherMessage(Bytes& message) {
    if (message.size() <= kCipherRegionOffset) return;
    Decipher(message.data() + kCipherRegionOffset, message.size() - kCipherRegionOffset);
}

std::uint8_t LevelForPayload(std::uint8_t configured, std::size_t payloadSize, std::int64_t peerVersion) {
    // With configured 6 and a current peer, a 10-byte payload gets level 0, 500 bytes get 1, and
    // 2000 bytes get 6; configured 0 or an older peer keeps the configured level.
    if (configured == 0 || peerVersion < kSmallPayloadVersion) return configured;
    if (payloadSize <= kSmallPayload) return 0;
    if (payloadSize <= kMediumPayload) return 1;
    return configured;
}

std::uint8_t CompressionByte(std::uint8_t used, std::uint8_t configured) {
    // Used 1 with configured 6 gives 61, and used 0 gives 60; equal levels stay below 10.
    return used == configured ? used : static_cast<std::uint8_t>(used + configured * 10);
}

std::uint8_t LevelUsed(std::uint8_t compressionByte) {
    // 61 splits into used 1 (the remainder) and configured 6 (the quotient, below).
    return compressionByte < 10 ? compressionByte : compressionByte % 10;
}

std::uint8_t ConfiguredLevel(std::uint8_t compressionByte) {
    return compressionByte < 10 ? compressionByte : compressionByte / 10;
}

Bytes Compress(const Bytes& payload, int level, const MessageHooks& hooks) {
    Bytes out;
    if (hooks.HasCompressor()) {
        // A hook result over the message cap counts as a hook failure.
        if (!hooks.OnCompress(payload.data(), payload.size(), level, out) || out.size() > kMaxMessageSize)
            throw ETabulaEngineError(TABULA_COMPRESS);
        return out;
    }
    // compressBound gives zlib's worst-case size, so compress2 has room; size then holds the
    // actual length.
    uLongf size = compressBound(static_cast<uLong>(payload.size()));
    out.resize(size);
    if (compress2(out.data(), &size, payload.data(), static_cast<uLong>(payload.size()), level) != Z_OK ||
        size > kMaxMessageSize)
        throw ETabulaEngineError(TABULA_COMPRESS);
    out.resize(size);
    return out;
}

// Grows the output in pieces, so a small stream that claims to inflate to
// gigabytes costs no more than the cap.
Bytes Decompress(const std::uint8_t* data, std::size_t size, const MessageHooks& hooks) {
    Bytes out;
    if (hooks.HasCompressor()) {
        if (!hooks.OnDecompress(data, size, out) || out.size() > kMaxMessageSize) RaiseUncompress();
        return out;
    }
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) RaiseUncompress();
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    int result = Z_OK;
    while (result == Z_OK) {
        // Reaching the cap with the stream unfinished leaves result Z_OK, which raises below.
        if (out.size() >= kMaxMessageSize) break;
        const std::size_t at = out.size();
        const std::size_t grow = std::min<std::size_t>(kTransferPieceSize, kMaxMessageSize - at);
        out.resize(at + grow);
        stream.next_out = out.data() + at;
        stream.avail_out = static_cast<uInt>(grow);
        result = inflate(&stream, Z_NO_FLUSH);
        // Trimming to what inflate wrote keeps out.size() the real length for the next round and
        // the cap test.
        out.resize(at + grow - stream.avail_out);
        if (result == Z_BUF_ERROR && stream.avail_in == 0) break;  // the stream was cut short
    }
    // The stream is released before the check raises.
    inflateEnd(&stream);
    if (result != Z_STREAM_END) RaiseUncompress();
    return out;
}

std::string ClientIdentification(const std::string& hostName, std::uint32_t processId) {
    constexpr std::size_t kMaxComputerName = 15;
    // Host "node7.lan" with process 42 gives "NODE742"; truncation to 15 happens before the
    // process identifier is appended.
    std::string name = hostName.substr(0, hostName.find('.'));
    if (name.size() > kMaxComputerName) name.resize(kMaxComputerName);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name + std::to_string(processId);
}

BuiltMessage BuildMessage(std::uint16_t code, const Bytes& payload, const CodecSettings& settings,
                          MessageCipher* cipher) {
    const std::uint8_t used = LevelForPayload(settings.ConfiguredLevel, payload.size(), settings.PeerVersion);
    Bytes compressed;
    const Bytes* body = &payload;
    if (used != 0) {
        compressed = Compress(payload, used, settings.Hooks);
        body = &compressed;
    }
    // The limit leaves room for the header and a block of fill, so the total stays within
    // kMaxMessageSize even for an uncompressed payload.
    if (body->size() > kMaxMessageSize - kMessageHeaderSize - kBlockSize) throw ETabulaEngineError(TABULA_COMPRESS);
    BuiltMessage built;
    built.Header.Signature = settings.Signature;
    built.Header.TotalLength = MessageLength(body->size());
    built.Header.Compression = CompressionByte(used, settings.ConfiguredLevel);
    built.Header.Code = code;
    built.Header.PayloadLength = static_cast<std::uint32_t>(body->size());
    // Zero-filling first makes the fill bytes after the payload zeros.
    built.Message.assign(built.Header.TotalLength, 0);
    built.Header.Write(built.Message.data());
    if (!body->empty()) std::memcpy(built.Message.data() + kMessageHeaderSize, body->data(), body->size());
    // Encipherment comes last and covers header bytes 20 to 26, so the compression byte, code and
    // payload length travel enciphered.
    if (cipher) cipher->EncipherMessage(built.Message);
    return built;
}

DecodedMessage DecodeMessage(Bytes message, MessageCipher* cipher, const MessageHooks& hooks) {
    // Deciphering and MessageHeader::Read both assume at least 27 bytes.
    if (message.size() < kMessageHeaderSize) throw ERemoteFrame("Message shorter than its header");
    // Read must come after deciphering, because header bytes from offset 20 on were enciphered.
    if (cipher) cipher->DecipherMessage(message);
    DecodedMessage decoded;
    decoded.Header = MessageHeader::Read(message.data());
    // Fill bytes past PayloadLength are ignored.
    if (decoded.Header.TotalLength != message.size() ||
        decoded.Header.PayloadLength > message.size() - kMessageHeaderSize)
        throw ERemoteFrame("Message payload length exceeds the message");
    const std::uint8_t* payload = message.data() + kMessageHeaderSize;
    // Only the used-level digit decides, so a byte such as 60 (configured 6, used 0) is copied as
    // is.
    if (LevelUsed(decoded.Header.Compression) != 0) {
        decoded.Payload = Decompress(payload, decoded.Header.PayloadLength, hooks);
    } else {
        decoded.Payload.assign(payload, payload + decoded.Header.PayloadLength);
    }
    return decoded;
}

}  // namespace db
