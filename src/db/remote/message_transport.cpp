/*
 * Moves framed messages over a TCP socket in pieces of at most kTransferPieceSize bytes. SendAll
 * and ReceiveExactly loop until every byte has moved, reporting the running count after each
 * piece. ReceiveMessage builds on ReceiveExactly to read a frame of a 16-byte signature, a 4-byte
 * little-endian total length and the body, with one deadline shared by every read of the frame.
 */
#include "db/remote/message_transport.h"

#include <algorithm>

namespace db {
namespace {

constexpr std::size_t kSignatureSize = 16;
constexpr std::size_t kFrameStartSize = 20;  // signature and total length

// Time left for one wait, never negative and capped at 1 << 30 ms so it fits an int; a deadline
// 250 ms ahead gives 250, one already past gives 0.
int MillisecondsLeft(TransferClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TransferClock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

}  // namespace

bool SendAll(platform::TcpSocket& socket, const std::uint8_t* data, std::size_t size,
             const TransferProgress& progress) {
    std::size_t done = 0;
    while (done < size) {
        int error = 0;
        const long sent = socket.Send(data + done, std::min(kTransferPieceSize, size - done), error);
        // A zero or negative result counts as failure; the error code is not examined.
        if (sent <= 0) return false;
        done += static_cast<std::size_t>(sent);
        if (progress) progress(done);
    }
    return true;
}

bool ReceiveExactly(platform::TcpSocket& socket, std::uint8_t* dest, std::size_t size,
                    TransferClock::time_point deadline, const TransferProgress& progress) {
    std::size_t done = 0;
    while (done < size) {
        // Each wait gets only what remains of the deadline, so many slow pieces cannot stretch the
        // total time.
        const int ready = socket.WaitReadable(MillisecondsLeft(deadline));
        if (ready <= 0) return false;
        int error = 0;
        const long got = socket.Receive(dest + done, std::min(kTransferPieceSize, size - done), error);
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
        if (progress) progress(done);
    }
    return true;
}

Bytes ReceiveMessage(platform::TcpSocket& socket, const Digest& ownSignature, TransferClock::time_point deadline,
                     const std::function<void(std::uint32_t)>& total, const TransferProgress& progress) {
    std::uint8_t start[kFrameStartSize];
    if (!ReceiveExactly(socket, start, kSignatureSize, deadline)) throw ERemoteFrame("Message signature missing");
    if (!SignatureAccepted(start, ownSignature)) throw ERemoteFrame("Message signature not accepted");
    if (!ReceiveExactly(socket, start + kSignatureSize, 4, deadline)) throw ERemoteFrame("Message length missing");
    const std::uint32_t length = base::GetLE<std::uint32_t>(start + kSignatureSize);
    if (!ValidTotalLength(length)) throw ERemoteFrame("Message length not valid");
    if (total) total(length);
    // The buffer grows with what actually arrives, so a peer that announces
    // a large message and sends little costs little.
    Bytes message(start, start + kFrameStartSize);
    // The announced length includes the 20-byte start already held, so progress counts from 20,
    // not 0.
    while (message.size() < length) {
        const std::size_t at = message.size();
        const std::size_t piece = std::min(kTransferPieceSize, length - at);
        message.resize(at + piece);
        if (!ReceiveExactly(socket, message.data() + at, piece, deadline))
            throw ERemoteFrame("Message cut short");
        if (progress) progress(message.size());
    }
    return message;
}

}  // namespace db
