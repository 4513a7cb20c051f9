// Base64 as MIME writes it: three bytes become four characters of the coding
// table, the last group padded with the fill character, no line breaks.
#pragma once

#include <string>
#include <string_view>

#include "http/net_exceptions.h"

namespace http {

// A text that is no base64 of the decoder's alphabet.
class ENetInvalidBase64 : public ENetException {
public:
    ENetInvalidBase64() : ENetException("The text is not valid base64.") {}
};

// Encodes each group of three bytes as four characters of a 64-character table.
class TNetEncoder3to4 {
public:
    TNetEncoder3to4(std::string_view codingTable, char fillChar);
    virtual ~TNetEncoder3to4() = default;

    // The text taken byte for byte; the empty text encodes to the empty text.
    std::string Encode(std::string_view bytes) const;

private:
    std::string codingTable_;
    char fillChar_;
};

// Decodes four characters of the table back into three bytes.
class TNetDecoder4to3 {
public:
    TNetDecoder4to3(std::string_view codingTable, char fillChar);
    virtual ~TNetDecoder4to3() = default;

    // Line breaks, blanks and tabs between the characters are skipped; any
    // other character outside the table, a fill character before the end or
    // a last group of one character raises ENetInvalidBase64.
    std::string Decode(std::string_view text) const;

private:
    signed char values_[256];
    char fillChar_;
};

inline constexpr std::string_view kMimeCodingTable =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

class TNetEncoderMIME : public TNetEncoder3to4 {
public:
    TNetEncoderMIME() : TNetEncoder3to4(kMimeCodingTable, '=') {}
    static std::string EncodeString(std::string_view bytes) { return TNetEncoderMIME().Encode(bytes); }
};

class TNetDecoderMIME : public TNetDecoder4to3 {
public:
    TNetDecoderMIME() : TNetDecoder4to3(kMimeCodingTable, '=') {}
    static std::string DecodeString(std::string_view text) { return TNetDecoderMIME().Decode(text); }
};

}  // namespace http
