// Root of every failure the program raises, and the few run-time failures
// that all subsystems share.
#pragma once

#include <exception>
#include <string>

namespace base {

// Every exception of the program carries its message text (8-bit, Windows-1252).
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const noexcept { return message_; }
    void SetMessage(std::string message) { message_ = std::move(message); }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// The quiet exception: stops an operation without a message for the user.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
    explicit EAbort(std::string message) : Exception(std::move(message)) {}
};

// A format text that does not fit its arguments, or a text that is no number.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// An index outside a string list.
class EStringListError : public Exception {
public:
    using Exception::Exception;
};

// A stream that could not be opened, read or written.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};

// The run-time's input/output error, carrying the operating system's error
// code as Windows numbers it (2 file not found, 5 access denied, ...).
class EInOutError : public Exception {
public:
    explicit EInOutError(int errorCode);
    int ErrorCode;
};

// The text the run-time shows for an input/output error code.
std::string InOutErrorMessage(int errorCode);

}  // namespace base
