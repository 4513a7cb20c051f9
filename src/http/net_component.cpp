/*
 * Counts nested work per direction and forwards work and waiting notices to WorkTarget when it is
 * set; status text is always formatted here.
 */
#include "http/net_component.h"

#include <string_view>

#include "base/format.h"

namespace http {

void TNetComponent::BeginWork(TWorkMode mode, std::int64_t countMax) {
    if (WorkTarget) return WorkTarget->BeginWork(mode, countMax);
    WorkState& s = State(mode);
    // Only the outermost BeginWork of a direction resets the counters and fires OnWorkBegin;
    // nested calls just deepen the level.
    if (++s.level == 1) {
        s.max = countMax;
        s.count = 0;
        if (OnWorkBegin) OnWorkBegin(this, mode, countMax);
    }
}

void TNetComponent::DoWork(TWorkMode mode, std::int64_t count) {
    if (WorkTarget) return WorkTarget->DoWork(mode, count);
    WorkState& s = State(mode);
    // Progress outside any open work is dropped; OnWork receives the running total, not the
    // increment.
    if (s.level > 0) {
        s.count += count;
        if (OnWork) OnWork(this, mode, s.count);
    }
}

void TNetComponent::EndWork(TWorkMode mode) {
    if (WorkTarget) return WorkTarget->EndWork(mode);
    WorkState& s = State(mode);
    // OnWorkEnd fires on leaving the outermost level only, and surplus EndWork calls leave the
    // level at 0.
    if (s.level == 1 && OnWorkEnd) OnWorkEnd(this, mode);
    if (s.level > 0) --s.level;
}

void TNetComponent::DoWaiting() {
    if (WorkTarget) return WorkTarget->DoWaiting();
    if (OnWaiting) OnWaiting(this);
}

void TNetComponent::DoStatus(TNetStatus status, const std::string& arg) {
    if (!OnStatus) return;
    const char* format = "%s";
    switch (status) {
    case TNetStatus::hsResolving: format = "Resolving hostname %s."; break;
    case TNetStatus::hsConnecting: format = "Connecting to %s."; break;
    case TNetStatus::hsConnected: format = "Connected."; break;
    case TNetStatus::hsDisconnecting: format = "Disconnecting."; break;
    case TNetStatus::hsDisconnected: format = "Disconnected."; break;
    case TNetStatus::hsStatusText: format = "%s"; break;
    }
    // Texts without %s, such as "Connected.", are used as written and arg is ignored.
    const std::string text = std::string_view(format).find("%s") != std::string_view::npos
                                 ? base::Format(format, {arg})
                                 : std::string(format);
    OnStatus(this, status, text);
}

}  // namespace http
