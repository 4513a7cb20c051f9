/*
 * Sends exceptions that leave event handlers to a replaceable handler kept in a function-local
 * static. CallEvent drops EAbort and passes other std::exceptions to that handler. It writes to
 * stderr when the handler throws or the error is no std::exception, so nothing leaves its
 * noexcept.
 */
#include "gui/events.h"

#include <cstdio>

#include "base/exception.h"
#include "gui/application.h"
#include "gui/dialogs.h"

namespace gui {
namespace {

void ShowInErrorBox(const std::exception& e) {
    const auto* own = dynamic_cast<const base::Exception*>(&e);
    ScreenDialogs().MessageBox(Application::Title(), own != nullptr ? own->Message() : e.what(), MB_ICONSTOP);
}

ExceptionHandler& Handler() {
    static ExceptionHandler handler = ShowInErrorBox;
    return handler;
}

}  // namespace

// An empty handler restores the error box, so Handler() never holds an empty function.
void SetExceptionHandler(ExceptionHandler handler) { Handler() = handler ? std::move(handler) : ShowInErrorBox; }

void CallEvent(const std::function<void()>& handler) noexcept {
    if (!handler) return;
    try {
        handler();
    } catch (const base::EAbort&) {
        // Stops the handler's work without a message.
    } catch (const std::exception& e) {
        try {
            Handler()(e);
        } catch (...) {
            std::fprintf(stderr, "error while reporting an error: %s\n", e.what());
        }
    } catch (...) {
        std::fprintf(stderr, "an event handler failed with an unknown error\n");
    }
}

}  // namespace gui
