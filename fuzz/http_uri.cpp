// URI parsing: split, assemble, parse the assembled form again, and merge
// relative paths as redirects do.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/exception.h"
#include "http/http_client.h"
#include "http/uri.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    http::TNetURI uri(text);
    try {
        http::TNetURI again(uri.GetFullURI(true, true));
        (void)again.GetFullURI(false, false);
        (void)uri.AssembledURI();
    } catch (const base::Exception&) {
    }
    (void)http::MergePath("/vestaro/pakketten/", uri.Path);
    (void)http::MergePath(uri.Path, "../" + uri.Document);
    (void)http::PercentEncode(text);
    return 0;
}
