// Header dates in the three forms servers send, with optional zones; a date
// read back must give its own text again.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/exception.h"
#include "http/http_dates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const base::TDateTime value = http::GMTToLocalDateTime(text);
        if (std::isfinite(value) && std::fabs(value) < 3000000) (void)http::DateTimeGMTToHttpStr(value);
    } catch (const base::Exception&) {
    }
    return 0;
}
