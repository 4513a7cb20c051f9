// The message codec against the protocol's own figures: sizes and fill, the
// enciphered region, compression bytes, signatures, and hostile input.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "db/engine/engine_error.h"
#include "db/remote/message.h"
#include "db/remote/request_codes.h"

namespace db {
namespace {

// Byte i is (seed + 7·i) truncated to 8 bits, so the default seed gives 1, 8, 15, 22, …; the same
// size and seed always give the same bytes, which lets a test rebuild the expected payload instead
// of keeping a copy.
Bytes Filled(std::size_t size, std::uint8_t seed = 1) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

// Returns the EngineErrorCode of an ETabulaEngineError thrown by f, or 0 when f returns normally;
// any other exception type passes through and fails the test.
std::uint16_t EngineCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const ETabulaEngineError& e) {
        return e.EngineErrorCode;
    }
    return 0;
}

// The header takes 27 bytes and the total is 27 + payload rounded up to a multiple of 8: payload 5
// fills exactly 32, payload 6 gives 33 and rounds to 40, payload 14 gives 41 and rounds to 48, and
// an empty payload still needs 32.
TEST(MessageCodec, TotalLengthIsHeaderAndPayloadFilledToEightBytes) {
    struct Case { std::size_t payload; std::uint32_t total; };
    for (const Case c : {Case{0, 32}, Case{5, 32}, Case{6, 40}, Case{13, 40}, Case{14, 48}}) {
        SCOPED_TRACE(c.payload);
        const BuiltMessage built = BuildMessage(REQUEST_PING, Filled(c.payload), CodecSettings{}, nullptr);
        ASSERT_EQ(built.Message.size(), c.total);
        EXPECT_EQ(built.Header.TotalLength, c.total);
        EXPECT_EQ(built.Header.PayloadLength, c.payload);
        // The fill is zero and the payload sits at offset 27.
        for (std::size_t i = 27 + c.payload; i < c.total; ++i) EXPECT_EQ(built.Message[i], 0) << i;
        const Bytes payload = Filled(c.payload);
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), built.Message.begin() + 27));
        // Without a cipher, decoding must give back the same request code and payload bytes.
        const DecodedMessage decoded = DecodeMessage(built.Message, nullptr);
        EXPECT_EQ(decoded.Header.Code, REQUEST_PING);
        EXPECT_EQ(decoded.Payload, Filled(c.payload));
    }
}

// Only complete 8-byte blocks from offset 20 are enciphered: a 40-byte message has blocks at 20
// and 28 and a plain tail of 4 bytes from 36, and a 32-byte message has one block at 20 and a
// plain tail from 28.
TEST(MessageCodec, EnciphersWholeBlocksFromOffsetTwentyOnly) {
    struct Case { std::size_t payload; std::size_t total; std::size_t regionEnd; };
    for (const Case c : {Case{6, 40, 36}, Case{5, 32, 28}}) {
        SCOPED_TRACE(c.total);
        MessageCipher cipher("quillstream");
        const Bytes payload = Filled(c.payload);
        const BuiltMessage plain = BuildMessage(REQUEST_LOGIN, payload, CodecSettings{}, nullptr);
        const BuiltMessage secret = BuildMessage(REQUEST_LOGIN, payload, CodecSettings{}, &cipher);
        ASSERT_EQ(secret.Message.size(), c.total);
        // Bytes 0 to 19, including the total length at offset 16, stay readable. The compression
        // byte at 20 and the payload length at 23 fall inside the enciphered region.
        EXPECT_TRUE(std::equal(plain.Message.begin(), plain.Message.begin() + 20, secret.Message.begin()));
        // Comparing block by block catches a single block left unenciphered, which a comparison of
        // the whole region would miss.
        for (std::size_t block = 20; block < c.regionEnd; block += 8)
            EXPECT_NE(0, std::memcmp(plain.Message.data() + block, secret.Message.data() + block, 8)) << block;
        EXPECT_TRUE(std::equal(plain.Message.begin() + c.regionEnd, plain.Message.end(),
                               secret.Message.begin() + c.regionEnd));
        // Each message starts a fresh chain: the same message enciphers the same way twice.
        EXPECT_EQ(BuildMessage(REQUEST_LOGIN, payload, CodecSettings{}, &cipher).Message, secret.Message);
        // Deciphering with the same key must restore the code and payload exactly.
        const DecodedMessage decoded = DecodeMessage(secret.Message, &cipher);
        EXPECT_EQ(decoded.Header.Code, REQUEST_LOGIN);
        EXPECT_EQ(decoded.Payload, payload);
    }
}

// A published CBC vector for the 16-byte key 0123456789ABCDEF F0E1D2C3B4A59687:
// with the vector folded into the first block, a zero-vector chain must give the
// same cipher text, which only holds when blocks are read as big-endian halves.
TEST(MessageCodec, BlowfishReadsBlocksAsBigEndianHalves) {
    const Digest key = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                        0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87};
    const std::uint8_t iv[8] = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    std::uint8_t data[32] = {};
    // The 28 characters plus their terminating zero are copied, so bytes 28 to 31 stay zero as the
    // vector requires.
    std::memcpy(data, "7654321 Now is the time for ", 29);
    for (int i = 0; i < 8; ++i) data[i] ^= iv[i];
    const std::uint8_t expected[32] = {0x6B, 0x77, 0xB4, 0xD6, 0x30, 0x06, 0xDE, 0xE6, 0x05, 0xB1, 0x56,
                                       0xE2, 0x74, 0x03, 0x97, 0x93, 0x58, 0xDE, 0xB9, 0xE7, 0x15, 0x46,
                                       0x16, 0xD9, 0x59, 0xF1, 0x65, 0x2B, 0xD5, 0xFF, 0x92, 0xCC};
    // All four blocks are enciphered in one call, so blocks two to four are chained to the cipher
    // text of the block before them.
    TableCipher(key).Encipher(data, sizeof data);
    EXPECT_EQ(0, std::memcmp(data, expected, sizeof data));
}

// The compression byte records both the configured level and the level actually used.
// ConfiguredLevel recovers 6 from the markers 60 and 61 alike, and LevelUsed tells whether the
// payload travels plain.
TEST(MessageCodec, CompressionByteFollowsTheLevelRules) {
    struct Case { std::uint8_t configured; std::size_t payload; std::int64_t peer; std::uint8_t byte; };
    const Case cases[] = {
        {6, 10, 42600, 60},    // small payloads go plain
        {6, 16, 42600, 60},
        {6, 17, 42600, 61},    // up to 1024 bytes at level 1
        {6, 1024, 42600, 61},
        {6, 2000, 42600, 6},   // larger at the configured level
        {1, 500, 42600, 1},    // level 1 configured: no marker
        {6, 10, 41000, 6},     // older peers always get the configured level
        {0, 2000, 42600, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.configured) << " " << c.payload << " " << c.peer);
        CodecSettings settings;
        settings.ConfiguredLevel = c.configured;
        settings.PeerVersion = c.peer;
        // A run of one repeated letter is used. When the payload is compressed, only the zlib
        // header check below holds; when it is stored plain, PayloadLength equals the original
        // size.
        Bytes payload(c.payload, 'a');
        const BuiltMessage built = BuildMessage(REQUEST_EXECUTESTMT, payload, settings, nullptr);
        EXPECT_EQ(built.Header.Compression, c.byte);
        EXPECT_EQ(ConfiguredLevel(c.byte), c.configured);
        if (LevelUsed(c.byte) == 0) EXPECT_EQ(built.Header.PayloadLength, c.payload);
        else EXPECT_EQ(built.Message[27], 0x78);  // a zlib stream
        // Every case, plain or compressed, must decode back to the original payload.
        EXPECT_EQ(DecodeMessage(built.Message, nullptr).Payload, payload);
    }
}

// Only a digest equal to our own signature or to the digest of the default signature text is
// accepted; any other digest is refused.
TEST(MessageCodec, AcceptsOwnOrDefaultSignatureOnly) {
    const Digest own = Md5("OUR_SIG");
    EXPECT_TRUE(SignatureAccepted(own.data(), own));
    EXPECT_TRUE(SignatureAccepted(Md5("TABULA_SIG").data(), own));
    EXPECT_FALSE(SignatureAccepted(Md5("OTHER_SIG").data(), own));
}

// Lengths below 32 cannot hold the 27-byte header in a filled message. 33 is not a multiple of 8.
// kMaxMessageSize is the largest total accepted, and 0xFFFFFFF8 is a multiple of 8 far above that
// cap.
TEST(MessageCodec, TotalLengthsOutsideTheRulesAreRefused) {
    struct Case { std::uint32_t total; bool valid; };
    for (const Case c : {Case{0, false}, Case{24, false}, Case{26, false}, Case{27, false}, Case{32, true},
                         Case{33, false}, Case{kMaxMessageSize, true}, Case{kMaxMessageSize + 8, false},
                         Case{0xFFFFFFF8u, false}}) {
        EXPECT_EQ(ValidTotalLength(c.total), c.valid) << c.total;
    }
}

// Parameters are read back in the order they were written, and each reader method must match the
// width the writer used. An empty text is a valid parameter and reads back empty.
TEST(MessageCodec, ReaderTakesParametersInOrderWithExactWidths) {
    ParamWriter w;
    w.AddI64(42600);
    w.AddText("");
    w.AddText("GLOBAL");
    w.AddU16(8706);
    w.AddDouble(1.5);
    ParamReader r(w.Payload());
    EXPECT_EQ(r.I64(), 42600);
    EXPECT_EQ(r.Text(), "");
    EXPECT_EQ(r.Text(), "GLOBAL");
    EXPECT_EQ(r.U16(), 8706);
    EXPECT_EQ(r.Double(), 1.5);
    EXPECT_TRUE(r.AtEnd());
    // Reading past the last parameter reports the same engine code as a failed inflate.
    EXPECT_EQ(EngineCode([&] { r.U8(); }), TABULA_UNCOMPRESS);  // nothing left
}

TEST(MessageCodec, ReaderRefusesWrongWidthsAndLyingLengths) {
    ParamWriter w;
    w.AddU16(1);
    // A 4-byte destination never takes a 2-byte parameter, nor copies past itself.
    EXPECT_EQ(EngineCode([&] { ParamReader(w.Payload()).U32(); }), TABULA_UNCOMPRESS);
    // The width check works both ways: a 1-byte read of the 2-byte parameter is refused as well.
    EXPECT_EQ(EngineCode([&] { ParamReader(w.Payload()).U8(); }), TABULA_UNCOMPRESS);
    // The leading bytes claim a block far longer than the three bytes that follow it, so the
    // reader must refuse the block instead of reading past the buffer.
    Bytes lying = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3};
    EXPECT_EQ(EngineCode([&] { ParamReader(lying).Block(); }), TABULA_UNCOMPRESS);
    // Two bytes only: the payload ends before the text it announces is complete.
    Bytes cut = {4, 0};
    EXPECT_EQ(EngineCode([&] { ParamReader(cut).Text(); }), TABULA_UNCOMPRESS);
}

// The payload length sits at offset 23. For a 32-byte message with 27 header bytes, 5 is the most
// it may claim, so 6 is the smallest value refused. 0xFFFFFFFF checks that the bound holds even
// when 27 plus the claim would wrap in 32 bits.
TEST(MessageCodec, PayloadLengthBeyondTheMessageIsAFrameFault) {
    BuiltMessage built = BuildMessage(0, Filled(5), CodecSettings{}, nullptr);
    for (std::uint32_t claimed : {6u, 1000u, 0xFFFFFFFFu}) {
        Bytes message = built.Message;
        base::PutLE<std::uint32_t>(message.data() + 23, claimed);
        EXPECT_THROW(DecodeMessage(message, nullptr), ERemoteFrame) << claimed;
    }
    // The total-length field at offset 16 claims 40 while the buffer holds 32 bytes; a declared
    // total that differs from the buffer is a frame fault.
    Bytes wrongTotal = built.Message;
    base::PutLE<std::uint32_t>(wrongTotal.data() + 16, 40);
    EXPECT_THROW(DecodeMessage(wrongTotal, nullptr), ERemoteFrame);
}

TEST(MessageCodec, PayloadsThatDoNotInflateGiveUncompressError) {
    // Garbage marked as compressed.
    BuiltMessage garbage = BuildMessage(0, Filled(40), CodecSettings{}, nullptr);
    // Offset 20 is the compression byte. Setting it to 6 marks the pattern payload as deflated
    // although it is not a zlib stream.
    garbage.Message[20] = 6;
    EXPECT_EQ(EngineCode([&] { DecodeMessage(garbage.Message, nullptr); }), TABULA_UNCOMPRESS);

    // A stream cut short.
    CodecSettings settings;
    settings.ConfiguredLevel = 9;
    const Bytes big = Filled(5000);
    const BuiltMessage whole = BuildMessage(0, big, settings, nullptr);
    Bytes cut = whole.Message;
    // Halving the payload length still fits inside the frame, so the frame checks pass and inflate
    // is the step that runs out of input.
    base::PutLE<std::uint32_t>(cut.data() + 23, whole.Header.PayloadLength / 2);
    EXPECT_EQ(EngineCode([&] { DecodeMessage(cut, nullptr); }), TABULA_UNCOMPRESS);

    // A small stream that inflates beyond the cap stops at the cap.
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 9), Z_OK);
    Bytes zeros(1 << 20), bomb(1 << 20);
    std::size_t produced = 0;
    for (int i = 0; i < 65; ++i) {
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(zeros.size());
        z.next_out = bomb.data() + produced;
        z.avail_out = static_cast<uInt>(bomb.size() - produced);
        // The 65th pass finishes the stream. Z_STREAM_END on that pass also proves the output
        // buffer never ran full.
        ASSERT_EQ(deflate(&z, i == 64 ? Z_FINISH : Z_NO_FLUSH), i == 64 ? Z_STREAM_END : Z_OK);
        // The count is recomputed from avail_out, so the next pass appends after the bytes already
        // written.
        produced = bomb.size() - z.avail_out;
    }
    deflateEnd(&z);
    bomb.resize(produced);
    // Inflating the whole stream would give 65 MiB; Decompress must give up with the uncompress
    // code instead of returning it all.
    EXPECT_EQ(EngineCode([&] { Decompress(bomb.data(), bomb.size()); }), TABULA_UNCOMPRESS);
}

TEST(MessageCodec, EngineHooksReplaceCipherAndCompressor) {
    int resets = 0, blocks = 0, compressions = 0;
    MessageHooks hooks;
    // The hook state holds the raw key bytes. Enciphering XORs each block with the first 8 of
    // them, so the decrypt hook can be the same function.
    hooks.OnCryptoInit = [](const std::uint8_t* key, std::size_t n, Bytes& state) { state.assign(key, key + n); };
    hooks.OnEncryptBlock = [&](Bytes& state, std::uint8_t* block) {
        ++blocks;
        for (int i = 0; i < 8; ++i) block[i] ^= state[i];
    };
    hooks.OnDecryptBlock = hooks.OnEncryptBlock;
    hooks.OnCryptoReset = [&](Bytes&) { ++resets; };
    // The compressor hook ignores the level and reverses the bytes; the decompressor reverses them
    // back, so a round trip only works if both hooks are used.
    hooks.OnCompress = [&](const std::uint8_t* in, std::size_t n, int, Bytes& out) {
        ++compressions;
        out.assign(in, in + n);
        std::reverse(out.begin(), out.end());
        return true;
    };
    hooks.OnDecompress = [](const std::uint8_t* in, std::size_t n, Bytes& out) {
        out.assign(in, in + n);
        std::reverse(out.begin(), out.end());
        return true;
    };
    MessageCipher cipher("quillstream", hooks);
    CodecSettings settings;
    settings.ConfiguredLevel = 3;
    settings.Hooks = hooks;
    const Bytes payload = Filled(2000);
    const BuiltMessage built = BuildMessage(REQUEST_OPENDATADIR, payload, settings, &cipher);
    EXPECT_EQ(compressions, 1);
    // The block hook runs once per whole block from offset 20. The total is a multiple of 8, so
    // total − 20 leaves a 4-byte remainder that integer division drops, matching the whole-block
    // rule.
    EXPECT_EQ(blocks, static_cast<int>((built.Message.size() - 20) / 8));
    // Building one message resets the chain exactly once.
    EXPECT_EQ(resets, 1);
    Bytes region(built.Message.begin() + 20, built.Message.end());
    const Digest key = Md5("quillstream");
    // With level 3 configured and a 2000-byte payload, the compression byte at region[0] is the
    // bare level 3, XORed with the first key byte by the block hook.
    EXPECT_EQ(region[0], static_cast<std::uint8_t>(3 ^ key[0]));  // compression byte, xor-ed by the hook
    const DecodedMessage decoded = DecodeMessage(built.Message, &cipher, hooks);
    // Decoding resets the chain again, which makes two resets in all.
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(decoded.Payload, payload);
}

// The host name is cut at its first dot, upper-cased and truncated to 15 characters, and then the
// process id is appended. The 25-letter host keeps its first 15 letters before the 7, and an empty
// host gives the digits alone.
TEST(MessageCodec, ComputerNameIsTheUpperCasedHostUpToItsFirstDotAtMostFifteen) {
    struct Case { const char* host; std::uint32_t pid; const char* text; };
    for (const Case c : {Case{"kassa-pc.kantoor.local", 812, "KASSA-PC812"},
                         Case{"averyveryverylonghostname", 7, "AVERYVERYVERYLO7"},
                         Case{"caf\xe9", 1, "CAF\xe9" "1"},  // only a to z change case
                         Case{"", 42, "42"}}) {
        EXPECT_EQ(ClientIdentification(c.host, c.pid), c.text) << c.host;
    }
}

// The table names 153 request codes. Codes without an entry, such as 2 or 65535, give an empty
// name rather than an error.
TEST(MessageCodec, NamesEveryRequestCodeAndStatus) {
    EXPECT_EQ(RequestCodeCount(), 153u);
    struct Case { std::uint16_t code; const char* name; };
    for (const Case c : {Case{0, "REQUEST_CONNECTPARAMS"}, Case{20, "REQUEST_LOGIN"},
                         Case{780, "REQUEST_CALLBACKRESPONSE"}, Case{1251, "REQUEST_PROCEDURE"},
                         Case{1360, "REQUEST_DELETERECORDBLOCK"}, Case{2, ""}, Case{65535, ""}}) {
        EXPECT_EQ(RequestName(c.code), c.name) << c.code;
    }
    EXPECT_EQ(StatusName(0), "TABULA_NONE");
    EXPECT_EQ(StatusName(11276), "TABULA_REMOTECOMMLOST");
    EXPECT_EQ(StatusName(8706), "TABULA_EOF");
}

}  // namespace
}  // namespace db
