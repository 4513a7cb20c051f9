/*
 * Buffers a socket connection for line, byte and stream reads and for batched writes.
 * ReadFromSource is the one place that receives: it waits in steps, appends each receipt to
 * inputBuffer_, and marks a zero-byte receipt as a graceful close. CheckForDisconnect turns that
 * close into closing the socket and, when asked, into ENetConnClosedGracefully. ReadLn, ReadBytes
 * and ReadStream take from inputBuffer_ and call ReadFromSource until they have enough, while
 * writes go through a write buffer opened by WriteBufferOpen, or straight to SendDirect without
 * one.
 */
#include "http/io_handler.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "base/streams.h"
#include "http/net_exceptions.h"
#include "platform/file_stream.h"

namespace http {
namespace {

// The longest single wait for data before the waiting event is raised.
constexpr int kWaitStepMs = 50;

std::int64_t MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Reserving the final size up front only pays for a file, and only a file
// may be reserved by a size the peer announces: memory is never allocated
// on a peer's word.
void ReserveStreamSize(base::TStream& stream, std::int64_t size) {
    // A stream that is not a file gets no reservation; the dynamic_cast tells the two apart.
    if (dynamic_cast<platform::TFileStream*>(&stream) == nullptr) return;
    stream.SetSize(size);
}

}  // namespace

// The input buffer's callback passes byte counts to DoWork as read work.
TNetIOHandler::TNetIOHandler() : inputBuffer_([this](std::int64_t n) { DoWork(TWorkMode::wmRead, n); }) {}

void TNetIOHandler::Open() {
    opened_ = true;
    closedGracefully_ = false;
    // Bytes left from an earlier connection would otherwise be read as this one's.
    inputBuffer_.Clear();
}

void TNetIOHandler::Close() {
    CloseSocket();
    opened_ = false;
    // Unread bytes of a closed connection belong to no later reply.
    inputBuffer_.Clear();
}

bool TNetIOHandler::Connected() {
    if (SocketAllocated() && !closedGracefully_) {
        // Only a look: a connection the peer has reset simply counts as gone.
        try {
            // With timeout 0 and no raising this is at most one immediate poll, which may pull
            // pending bytes into the buffer or detect a close.
            ReadFromSource(false, 0, false);
        } catch (const ENetSocketError&) {
            CloseSocket();
        }
    }
    // Buffered bytes count as connected even after the peer closed, so a reply already received
    // can still be read to its end.
    return (SocketAllocated() && opened_ && (!closedGracefully_ || inputBuffer_.Size() > 0)) ||
           inputBuffer_.Size() > 0;
}

void TNetIOHandler::CheckForDisconnect(bool raise, bool ignoreBuffer) {
    // The socket is closed once, at the first check after the peer's close, and the disconnected
    // status is raised then.
    if (closedGracefully_ && SocketAllocated()) {
        CloseSocket();
        DoStatus(TNetStatus::hsDisconnected);
    }
    const bool gone = closedGracefully_ || !SocketAllocated();
    // Without ignoreBuffer, buffered bytes keep a closed connection readable; with it, the caller
    // needs new bytes, so the check fails at once.
    if (gone && raise && (ignoreBuffer || inputBuffer_.Size() == 0)) throw ENetConnClosedGracefully();
}

int TNetIOHandler::EffectiveReadTimeout(int timeout) const {
    // -1 means the handler's ReadTimeout, and a ReadTimeout of 0 means no limit (-1 for
    // WaitForData); 0 or more passes through unchanged.
    if (timeout == -1) return ReadTimeout == 0 ? -1 : ReadTimeout;
    return timeout;
}

std::int64_t TNetIOHandler::ReadFromSource(bool raiseIfDisconnected, int timeout, bool raiseOnTimeout) {
    CheckForDisconnect(raiseIfDisconnected);
    if (!SocketAllocated()) {
        if (raiseIfDisconnected) throw ENetException("Not Connected");
        return 0;
    }
    const int waitMs = EffectiveReadTimeout(timeout);
    std::int64_t received = 0;
    do {
        if (!WaitForData(waitMs)) {
            if (raiseOnTimeout) throw ENetReadTimeout();
            // -1 tells callers that the wait expired without data.
            return -1;
        }
        // At least one byte is asked for, even when RecvBufferSize is 0 or negative.
        std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::max(RecvBufferSize, 1)));
        received = Receive(piece.data(), static_cast<std::int64_t>(piece.size()));
        piece.resize(static_cast<std::size_t>(received));
        inputBuffer_.Append(std::move(piece));
        // A zero-byte receipt is the peer's close; CheckForDisconnect then frees the socket, which
        // ends the loop with 0.
        closedGracefully_ = received == 0;
        CheckForDisconnect(raiseIfDisconnected);
    } while (received == 0 && SocketAllocated());
    return received;
}

bool TNetIOHandler::WaitForData(int timeoutMs) {
    // 0 is a single poll and never raises the waiting event.
    if (timeoutMs == 0) return WaitReadable(0) != 0;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        int step = kWaitStepMs;
        if (timeoutMs > 0) {
            const std::int64_t left = timeoutMs - MillisecondsSince(start);
            // Data that came while the waiting event ran still counts.
            if (left <= 0) return WaitReadable(0) != 0;
            step = static_cast<int>(std::min<std::int64_t>(step, left));
        }
        // A negative timeout waits forever in 50 ms steps with DoWaiting between them; 120 ms
        // waits 50, 50 and 20 ms, then polls one last time.
        if (WaitReadable(step) != 0) return true;
        DoWaiting();
    }
}

std::string TNetIOHandler::ReadLn(const std::string& terminator, int timeout, int maxLength) {
    // The default terminator is "\n", and a trailing "\r" is stripped below, so both CRLF and LF
    // lines read the same.
    const std::string term = terminator.empty() ? std::string("\n") : terminator;
    // -1 takes MaxLineLength, and 0 disables the length check.
    const std::int64_t maxLen = maxLength == -1 ? MaxLineLength : maxLength;
    ReadLnSplit = false;
    ReadLnTimedOut = false;
    const auto start = std::chrono::steady_clock::now();
    std::int64_t searchFrom = 0;

    auto overLong = [&]() -> std::string {
        if (MaxLineAction == TNetMaxLineAction::maException) throw ENetReadLnMaxLineLengthExceeded();
        ReadLnSplit = true;
        // Split mode returns the first maxLen bytes as a line and leaves the rest for the next
        // call.
        return inputBuffer_.ExtractString(maxLen);
    };

    for (;;) {
        const std::int64_t found =
            inputBuffer_.Size() > searchFrom ? inputBuffer_.IndexOf(term, searchFrom) : -1;
        if (found >= 0) {
            // A line of exactly maxLen bytes before the terminator is still accepted.
            if (maxLen != 0 && found > maxLen) return overLong();
            std::string line = inputBuffer_.ExtractString(found + static_cast<std::int64_t>(term.size()));
            line.resize(static_cast<std::size_t>(found));
            if (term == "\n" && !line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        if (maxLen != 0 && inputBuffer_.Size() > maxLen) return overLong();
        // The next search starts where a terminator split across receipts could begin: with "\r\n"
        // and 10 buffered bytes, it starts at index 9.
        searchFrom = std::max<std::int64_t>(0, inputBuffer_.Size() - static_cast<std::int64_t>(term.size()) + 1);
        // Raises when the connection is gone even with bytes buffered, because those bytes hold no
        // complete line.
        CheckForDisconnect(true, true);
        // With the default timeout, expiry raises ENetReadTimeout; with an explicit timeout it
        // returns an empty line and sets ReadLnTimedOut, including when several receipts together
        // exceed the timeout.
        const std::int64_t got = ReadFromSource(true, timeout, timeout == -1);
        if (got == -1 || (timeout >= 0 && MillisecondsSince(start) >= timeout)) {
            ReadLnTimedOut = true;
            return "";
        }
    }
}

void TNetIOHandler::ReadBytes(std::vector<std::uint8_t>& into, std::int64_t count, bool append) {
    if (count > 0) {
        // Waits until count bytes are buffered; a close before that raises
        // ENetConnClosedGracefully.
        while (inputBuffer_.Size() < count) {
            ReadFromSource(false, -1, true);
            CheckForDisconnect(true, true);
        }
        inputBuffer_.ExtractBytes(into, count, append);
    } else if (count == -1) {
        // -1 takes one receipt and then everything buffered; 0 and other negative counts read
        // nothing.
        ReadFromSource(false, -1, true);
        CheckForDisconnect(true, true);
        inputBuffer_.ExtractBytes(into, -1, append);
    }
}

void TNetIOHandler::ReadStream(base::TStream& stream, std::int64_t count, bool untilClose) {
    if (count < 0 && !untilClose) {
        std::vector<std::uint8_t> size;
        ReadBytes(size, 4, false);
        // With no count and no until-close, a 4-byte big-endian length comes first: 00 00 01 00
        // gives 256.
        count = (std::int64_t{size[0]} << 24) | (size[1] << 16) | (size[2] << 8) | size[3];
    }
    const std::int64_t start = stream.Position();
    // The reservation goes to the known end position; an until-close read has no size to reserve.
    if (count >= 0 && !untilClose) ReserveStreamSize(stream, start + count);
    // An until-close read reports a work total of 0, since its size is unknown.
    BeginWork(TWorkMode::wmRead, untilClose ? 0 : count);

    // For until close, remaining starts so large that only the peer's close ends the loop.
    std::int64_t remaining = untilClose ? std::numeric_limits<std::int64_t>::max() : count;
    auto moveBuffered = [&] {
        const std::int64_t n = std::min(remaining, inputBuffer_.Size());
        if (n > 0) {
            inputBuffer_.ExtractToStream(stream, n);
            remaining -= n;
        }
    };
    // Whatever way the read ends, the work ends and an unfilled reservation
    // is cut off, so the stream holds exactly the bytes that arrived. Only a
    // read that went well reports a failure of that cut; after another
    // failure it would hide the first.
    auto finish = [&] {
        EndWork(TWorkMode::wmRead);
        const std::int64_t position = stream.Position();
        // A reservation to start+1000 that received only 600 bytes is cut back to start+600.
        if (stream.Size() > position) stream.SetSize(position);
    };
    try {
        moveBuffered();
        while (remaining > 0) {
            try {
                ReadFromSource(false, -1, true);
                CheckForDisconnect(true, true);
            } catch (const ENetConnClosedGracefully&) {
                moveBuffered();
                break;
            } catch (...) {
                // Other failures also move the buffered bytes into the stream before they
                // propagate.
                moveBuffered();
                throw;
            }
            moveBuffered();
        }
        // A counted body cut short is never a complete one.
        if (remaining > 0 && !untilClose) throw ENetConnClosedGracefully();
    } catch (...) {
        try {
            finish();
        } catch (...) {
        }
        throw;
    }
    finish();
}

void TNetIOHandler::Write(const std::string& text) {
    if (!text.empty()) WriteBytes(text.data(), static_cast<std::int64_t>(text.size()));
}

void TNetIOHandler::WriteBytes(const void* data, std::int64_t count) {
    if (count <= 0) return;
    if (writeBuffer_) {
        writeBuffer_->Append(data, count);
        // With a positive threshold, threshold bytes are sent once the buffer reaches that size:
        // with 4096 and 5000 buffered, 4096 go and 904 stay.
        if (writeThreshold_ > 0 && writeBuffer_->Size() >= writeThreshold_) WriteBufferFlush(writeThreshold_);
        return;
    }
    SendDirect(data, count);
}

void TNetIOHandler::SendDirect(const void* data, std::int64_t count) {
    // Raises before sending when the peer has already closed.
    CheckForDisconnect(true, true);
    if (!SocketAllocated()) throw ENetNotConnected();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::int64_t sent = 0;
    while (sent < count) {
        const std::int64_t n = Send(bytes + sent, count - sent);
        // A send of 0 bytes counts as the peer's close, and the check below then raises.
        if (n == 0) closedGracefully_ = true;
        else DoWork(TWorkMode::wmWrite, n);
        sent += n;
        CheckForDisconnect(true, true);
    }
}

void TNetIOHandler::WriteBufferOpen(int threshold) {
    // Opening a buffer that is already open keeps its bytes and only changes the threshold.
    if (!writeBuffer_) writeBuffer_ = std::make_unique<TNetBuffer>();
    writeThreshold_ = threshold;
}

void TNetIOHandler::WriteBufferFlush(std::int64_t count) {
    if (!writeBuffer_ || writeBuffer_->Size() == 0) return;
    // A negative count, or one beyond the buffer's size, sends everything.
    if (count < 0 || count > writeBuffer_->Size()) count = writeBuffer_->Size();
    const std::string bytes = writeBuffer_->ExtractString(count);
    SendDirect(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TNetIOHandler::WriteBufferClose() {
    if (!writeBuffer_) return;
    // The buffer is dropped whether or not sending succeeds.
    std::unique_ptr<TNetBuffer> pending = std::move(writeBuffer_);
    if (pending->Size() > 0) {
        const std::string bytes = pending->ExtractString();
        SendDirect(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    }
}

// Unsent bytes are discarded, and later writes go straight to the socket.
void TNetIOHandler::WriteBufferCancel() { writeBuffer_.reset(); }

}  // namespace http
