// The Windows build's tests run under Wine, whose implementations of a few
// Windows functions differ from Windows itself. A test names each such
// difference where it meets it; scripts/test-windows says Wine runs them.
#pragma once

#include <cstdlib>
#include <string>

namespace wine {

inline bool Running() {
    const char* value = std::getenv("VESTARO_UNDER_WINE");
    return value != nullptr && std::string(value) == "1";
}

}  // namespace wine

// Ends the test as skipped, with the difference named, when Wine runs it;
// what the test checked before still counts.
#define SKIP_WHERE_WINE_DIFFERS(difference)                                  \
    do {                                                                     \
        if (wine::Running()) GTEST_SKIP() << "Wine differs from Windows: " << (difference); \
    } while (false)
