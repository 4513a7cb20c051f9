// The buffered I/O handler: line reading, counted and until-close reads into
// streams, and a write buffer that sends a whole request head at once. The
// transport under it (a socket) is supplied by the derived handler.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/streams.h"
#include "http/net_buffer.h"
#include "http/net_component.h"

namespace http {

enum class TNetMaxLineAction { maException, maSplit };

class TNetIOHandler : public TNetComponent {
public:
    TNetIOHandler();
    ~TNetIOHandler() override = default;

    int MaxLineLength = 16384;
    TNetMaxLineAction MaxLineAction = TNetMaxLineAction::maException;
    int RecvBufferSize = 32768;
    int SendBufferSize = 32768;
    std::string Host;
    int Port = 0;
    int ConnectTimeout = 0;
    int ReadTimeout = 0;  // 0: no limit

    // Results of the last line read.
    bool ReadLnSplit = false;
    bool ReadLnTimedOut = false;

    virtual void Open();
    virtual void Close();
    bool Opened() const { return opened_; }
    bool ClosedGracefully() const { return closedGracefully_; }
    // Polls the socket without waiting, then: a live socket or unread data.
    bool Connected();

    TNetBuffer& InputBuffer() { return inputBuffer_; }

    // Notices a peer's close; raises ENetConnClosedGracefully when the
    // connection is gone, raise is set and (ignoreBuffer or nothing is buffered).
    void CheckForDisconnect(bool raise = true, bool ignoreBuffer = false);

    // One receive into the input buffer. timeout -1: the read time-out.
    // Returns the bytes received, -1 when the time ran out.
    std::int64_t ReadFromSource(bool raiseIfDisconnected = true, int timeout = -1, bool raiseOnTimeout = true);

    // A line up to the terminator (default LF; a CR before an LF is dropped).
    std::string ReadLn(const std::string& terminator = "\n", int timeout = -1, int maxLength = -1);

    // Exactly count bytes (count > 0), or what one receive brings (count -1).
    void ReadBytes(std::vector<std::uint8_t>& into, std::int64_t count, bool append = true);

    // Reads count bytes (count >= 0) or until the peer closes into the stream
    // at its position. A counted read that the peer cuts short raises
    // ENetConnClosedGracefully after the stream was cut to what arrived.
    void ReadStream(base::TStream& stream, std::int64_t count, bool untilClose = false);

    void Write(const std::string& text);
    void WriteLn(const std::string& text) { Write(text + "\r\n"); }
    void WriteBytes(const void* data, std::int64_t count);

    // threshold -1: nothing is sent before the buffer is closed or flushed.
    void WriteBufferOpen(int threshold = -1);
    void WriteBufferClose();
    void WriteBufferCancel();
    void WriteBufferFlush(std::int64_t count = -1);
    bool WriteBufferOpened() const { return writeBuffer_ != nullptr; }

protected:
    // The transport. Socket errors are raised as ENetSocketError.
    virtual bool SocketAllocated() const = 0;
    // 1 readable, 0 time ran out; timeoutMs < 0 waits without limit.
    virtual int WaitReadable(int timeoutMs) = 0;
    virtual std::int64_t Receive(void* buffer, std::int64_t size) = 0;
    virtual std::int64_t Send(const void* buffer, std::int64_t size) = 0;
    virtual void CloseSocket() = 0;

private:
    void SendDirect(const void* data, std::int64_t count);
    // Waits for data in short steps with the waiting event between them;
    // false when the time (timeoutMs < 0: none) ran out.
    bool WaitForData(int timeoutMs);
    int EffectiveReadTimeout(int timeout) const;

    bool opened_ = false;
    bool closedGracefully_ = false;
    TNetBuffer inputBuffer_;
    std::unique_ptr<TNetBuffer> writeBuffer_;
    std::int64_t writeThreshold_ = -1;
};

}  // namespace http
