/*
 * Turns an input into connections of message pieces and back: SplitScript cuts the text after the
 * flags byte at the connection separator, then each connection at the message separator. A piece
 * is a two-byte little-endian code followed by its payload, which ReadPiece and WritePiece
 * convert. WriteScript puts the flags byte first and joins with the same separators.
 */
#include "remote_script.h"

#include "base/little_endian.h"
#include "fuzz_support.h"

namespace fuzz {

std::vector<std::vector<std::string>> SplitScript(std::string_view input) {
    std::vector<std::vector<std::string>> connections;
    for (const std::string& connection : SplitInput(input, kRemoteConnectionSeparator))
        connections.push_back(SplitInput(connection, kRemoteMessageSeparator));
    return connections;
}

ScriptMessage ReadPiece(std::string_view piece) {
    ScriptMessage message;
    std::uint8_t code[2] = {0, 0};
    // A piece shorter than two bytes leaves the missing code bytes zero: the one-byte piece 0x05
    // reads as code 5 with an empty payload.
    for (std::size_t i = 0; i < 2 && i < piece.size(); ++i) code[i] = static_cast<std::uint8_t>(piece[i]);
    message.Code = base::GetLE<std::uint16_t>(code);
    if (piece.size() > 2) message.Payload.assign(piece.begin() + 2, piece.end());
    return message;
}

std::string WritePiece(std::uint16_t code, const db::Bytes& payload) {
    std::string piece(2, '\0');
    base::PutLE<std::uint16_t>(reinterpret_cast<std::uint8_t*>(piece.data()), code);
    piece.append(payload.begin(), payload.end());
    return piece;
}

std::string WriteScript(std::uint8_t flags, const std::vector<std::vector<std::string>>& connections) {
    std::string input(1, static_cast<char>(flags));
    for (std::size_t c = 0; c < connections.size(); ++c) {
        // Separators go only between connections and between pieces, never before the first or
        // after the last, matching the layout SplitScript cuts.
        if (c > 0) input += kRemoteConnectionSeparator;
        for (std::size_t m = 0; m < connections[c].size(); ++m) {
            if (m > 0) input += kRemoteMessageSeparator;
            input += connections[c][m];
        }
    }
    return input;
}

std::uint8_t LevelFromBits(unsigned bits) {
    static constexpr std::uint8_t kLevels[] = {0, 1, 6, 9};
    // Only the low two bits count: flags 0x05 shifted right by one gives 2, which selects level 6.
    return kLevels[bits & 3];
}

}  // namespace fuzz
