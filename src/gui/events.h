// Calling the program's event handlers from the toolkit. An exception must
// not travel back into the toolkit's event loop: like an unhandled error of
// any handler, it is given to the application's exception handler.
#pragma once

#include <exception>
#include <functional>

namespace gui {

// Calls the handler when one is assigned. An exception that leaves it goes to
// the exception handler; the quiet abort is dropped without a word.
void CallEvent(const std::function<void()>& handler) noexcept;

// What happens to an exception that leaves an event handler. The default
// shows its message in an error box captioned with the application title.
using ExceptionHandler = std::function<void(const std::exception&)>;
void SetExceptionHandler(ExceptionHandler handler);

}  // namespace gui
