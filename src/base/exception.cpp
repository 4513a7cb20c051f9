/*
 * Maps Windows error codes to the run-time's input/output messages; a code without its own text
 * reads as "I/O error" and the number, so 32 gives "I/O error 32".
 */
#include "base/exception.h"

#include "base/format.h"

namespace base {

std::string InOutErrorMessage(int errorCode) {
    switch (errorCode) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    default: return Format("I/O error %d", {errorCode});
    }
}

EInOutError::EInOutError(int errorCode)
    : Exception(InOutErrorMessage(errorCode)), ErrorCode(errorCode) {}

}  // namespace base
