// Status and work events shared by the client and its I/O handler.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace http {

enum class TWorkMode { wmRead, wmWrite };

enum class TNetStatus { hsResolving, hsConnecting, hsConnected, hsDisconnecting, hsDisconnected, hsStatusText };

class TNetComponent;
using TNetStatusEvent = std::function<void(TNetComponent* sender, TNetStatus status, const std::string& text)>;
using TWorkBeginEvent = std::function<void(TNetComponent* sender, TWorkMode mode, std::int64_t countMax)>;
using TWorkEvent = std::function<void(TNetComponent* sender, TWorkMode mode, std::int64_t count)>;
using TWorkEndEvent = std::function<void(TNetComponent* sender, TWorkMode mode)>;
using TWaitingEvent = std::function<void(TNetComponent* sender)>;

class TNetComponent {
public:
    virtual ~TNetComponent() = default;

    TNetStatusEvent OnStatus;
    TWorkBeginEvent OnWorkBegin;
    TWorkEvent OnWork;
    TWorkEndEvent OnWorkEnd;
    // Raised at short intervals while a connect or a read waits for the
    // peer, so that a caller on a GUI thread can keep its window alive.
    TWaitingEvent OnWaiting;

    // When set, every work and waiting notification goes to this component instead.
    TNetComponent* WorkTarget = nullptr;

    void BeginWork(TWorkMode mode, std::int64_t countMax);
    void DoWork(TWorkMode mode, std::int64_t count);
    void EndWork(TWorkMode mode);
    void DoWaiting();

    // Raises OnStatus (when set) with the status's text, %s filled with arg.
    void DoStatus(TNetStatus status, const std::string& arg = "");

private:
    struct WorkState {
        int level = 0;
        std::int64_t max = 0;
        std::int64_t count = 0;
    };
    WorkState& State(TWorkMode mode) { return work_[mode == TWorkMode::wmRead ? 0 : 1]; }
    WorkState work_[2];
};

}  // namespace http
