// The inputs of the two remote targets: one flags byte, then the
// connections (separated by kRemoteConnectionSeparator), each a list of
// messages (separated by kRemoteMessageSeparator). A message is its request
// code or reply status (2 bytes, little-endian) followed by its payload's
// parameters, and is built with the codec as the sending side builds it;
// with the target's raw flag a connection holds instead the bytes as they
// go over the wire.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/remote/message.h"

namespace fuzz {

inline constexpr const char* kRemoteConnectionSeparator = "\n~~~~\n";
inline constexpr const char* kRemoteMessageSeparator = "\n~~\n";

struct ScriptMessage {
    std::uint16_t Code = 0;
    db::Bytes Payload;
};

// An input after its flags byte: connections of message pieces.
std::vector<std::vector<std::string>> SplitScript(std::string_view input);
// A piece as code and payload (missing code bytes read as zero).
ScriptMessage ReadPiece(std::string_view piece);
std::string WritePiece(std::uint16_t code, const db::Bytes& payload);
// A whole input from its flags and connections.
std::string WriteScript(std::uint8_t flags, const std::vector<std::vector<std::string>>& connections);

// The configured compression level two flag bits choose: 0, 1, 6 or 9.
std::uint8_t LevelFromBits(unsigned bits);

}  // namespace fuzz
