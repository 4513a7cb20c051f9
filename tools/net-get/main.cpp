// net-get [--proxy HOST:PORT] URL FILE
// Downloads URL into FILE the way the installation run downloads a package:
// a fresh client, 10000 ms time-outs, the wizard's user agent and the status
// codes the run accepts. FILE is replaced only by a download with status 202
// and a body. Prints the status code (exit 0), or the exception's class and
// message (exit 1).
#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <iostream>
#include <string>
#include <typeinfo>
#include <vector>

#include "download_policy/download_policy.h"
#include "http/net_exceptions.h"
#include "http/number_text.h"

namespace {

// The exception's class name without its namespace.
std::string ClassName(const std::exception& e) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : typeid(e).name();
    const auto scope = name.rfind("::");
    return scope == std::string::npos ? name : name.substr(scope + 2);
}

int Usage() {
    std::cerr << "usage: net-get [--proxy HOST:PORT] URL FILE\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string proxyHost;
    int proxyPort = 0;
    if (args.size() >= 2 && args[0] == "--proxy") {
        const std::string proxy = args[1];
        const auto colon = proxy.rfind(':');
        const auto port = colon == std::string::npos ? std::nullopt : http::TryParseDecimal32(proxy.substr(colon + 1), false);
        if (!port) return Usage();
        proxyHost = proxy.substr(0, colon);
        proxyPort = *port;
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() != 2) return Usage();

    try {
        download_policy::DownloadOptions options;
        options.ProxyHost = proxyHost;
        options.ProxyPort = proxyPort;
        const download_policy::DownloadResult result = download_policy::DownloadFile(args[0], args[1], options);
        std::cout << result.StatusCode << "\n";
        return 0;
    } catch (const base::Exception& e) {
        std::cout << ClassName(e) << ": " << e.Message() << "\n";
        return 1;
    }
}
