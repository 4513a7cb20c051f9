// Moving whole messages over a socket, for the client and the server alike:
// pieces of at most 65536 bytes, reads that loop until the count arrived,
// and one time limit for a whole message.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "db/remote/message.h"
#include "platform/tcp_socket.h"

namespace db {

using TransferClock = std::chrono::steady_clock;
// Told the bytes moved so far after each piece.
using TransferProgress = std::function<void(std::size_t done)>;

// Writes every byte; false when the socket failed or the peer is gone.
bool SendAll(platform::TcpSocket& socket, const std::uint8_t* data, std::size_t size,
             const TransferProgress& progress = {});

// Reads exactly `size` bytes; false when the peer closed, the socket failed
// or the deadline passed first. One short read is not a failure.
bool ReceiveExactly(platform::TcpSocket& socket, std::uint8_t* dest, std::size_t size,
                    TransferClock::time_point deadline, const TransferProgress& progress = {});

// Reads one whole message: the signature (ours or the default one), the
// total length (checked before anything is allocated for it) and the rest,
// all before the deadline. Raises ERemoteFrame on any failure; `total` is
// told the message's length once it is known.
Bytes ReceiveMessage(platform::TcpSocket& socket, const Digest& ownSignature, TransferClock::time_point deadline,
                     const std::function<void(std::uint32_t total)>& total = {},
                     const TransferProgress& progress = {});

}  // namespace db
