// Cookie headers: each input line is a "Set-cookie" (or, after a line "2",
// "Set-cookie2") value set by one of two hosts; the store then gives the
// "Cookie" lines for a few targets.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/exception.h"
#include "fuzz_support.h"
#include "http/cookie_manager.h"
#include "http/uri.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    http::TNetCookieManager cookies;
    bool version2 = false;
    int line = 0;
    for (const std::string& text : fuzz::SplitInput(input, "\n")) {
        if (text == "2") {
            version2 = true;
            continue;
        }
        const std::string host = (line++ % 2) ? "www.updates.vestaro.invalid" : "192.168.1.10";
        try {
            if (version2) cookies.AddServerCookie2(text, host);
            else cookies.AddServerCookie(text, host);
        } catch (const base::Exception&) {
        }
    }
    for (const char* url : {"http://www.updates.vestaro.invalid/vestaro/MODULE1.ZIP",
                            "http://updates.vestaro.invalid:8080/", "http://192.168.1.10/a/b?c=d"}) {
        try {
            (void)cookies.GenerateCookieList(http::TNetURI(url), false);
        } catch (const base::Exception&) {
        }
    }
    return 0;
}
