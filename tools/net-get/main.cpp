// net-get [--proxy HOST:PORT] URL FILE
// Downloads URL into FILE the way the installation run downloads a package:
// a fresh client, 10000 ms time-outs, the wizard's user agent and the status
// codes the run accepts. Prints the status code (exit 0), or the exception's
// class and message (exit 1).
#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <iostream>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/streams.h"
#include "http/http_client.h"
#include "http/net_exceptions.h"
#include "http/number_text.h"

namespace {

const std::vector<std::int16_t>& IgnoredStatusCodes() {
    static const std::vector<std::int16_t> codes = [] {
        std::vector<std::int16_t> c = {100, 101, 102};
        for (int i = 200; i <= 208; ++i) c.push_back(static_cast<std::int16_t>(i));
        c.push_back(226);
        for (int i = 300; i <= 308; ++i) c.push_back(static_cast<std::int16_t>(i));
        for (int i = 400; i <= 418; ++i) c.push_back(static_cast<std::int16_t>(i));
        c.push_back(420);
        for (int i = 422; i <= 426; ++i) c.push_back(static_cast<std::int16_t>(i));
        for (int i : {428, 429, 431, 444, 449, 450, 451, 499}) c.push_back(static_cast<std::int16_t>(i));
        for (int i = 500; i <= 511; ++i) c.push_back(static_cast<std::int16_t>(i));
        c.push_back(598);
        c.push_back(599);
        return c;
    }();
    return codes;
}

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
        http::TNetHTTP client;
        client.SetReadTimeout(10000);
        client.SetConnectTimeout(10000);
        client.Request().UserAgent = "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)";
        if (!proxyHost.empty()) {
            client.ProxyParams.SetProxyServer(proxyHost);
            client.ProxyParams.SetProxyPort(proxyPort);
        }
        base::TFileStream file(args[1], base::FileMode::Create);
        client.Retrieve(args[0], &file, IgnoredStatusCodes());
        std::cout << client.StatusCode() << "\n";
        return 0;
    } catch (const base::Exception& e) {
        std::cout << ClassName(e) << ": " << e.Message() << "\n";
        return 1;
    }
}
