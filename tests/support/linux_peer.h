// Linux programs the tests use as peers or independent checks (the Python
// test server, tinyproxy, lnkinfo). The Windows build's tests run under
// Wine and start them natively: Wine runs Linux programs but cannot wait
// for them, so their end is seen through a file. Both sides share the Unix
// root, which Wine shows as drive Z:.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#ifdef _WIN32
#include "platform/process.h"
#endif

namespace linux_peer {

// A path of the test program as the Linux programs see it.
inline std::string LinuxPath(const std::string& path) {
#ifdef _WIN32
    if (path.size() < 2 || (path[0] != 'Z' && path[0] != 'z') || path[1] != ':') return path;
    std::string unix = path.substr(2);
    std::replace(unix.begin(), unix.end(), '\\', '/');
    return unix;
#else
    return path;
#endif
}

// Starts a shell command line on the Linux side; does not wait for what it
// puts in the background.
inline void StartShell(const std::string& line) {
#ifdef _WIN32
    std::string escaped;
    for (const char c : line) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    platform::StartProcessAndWait("Z:\\bin\\sh -c \"" + escaped + "\"", 0);
#else
    if (std::system(line.c_str()) != 0) throw std::runtime_error("cannot run: " + line);
#endif
}

// Runs a shell command line on the Linux side to its end and returns what
// it wrote (standard output and error).
inline std::string RunShell(const std::string& line) {
#ifdef _WIN32
    std::random_device random;
    const std::string out = "/tmp/vestaro-peer-" + std::to_string(random()) + std::to_string(random());
    StartShell("(" + line + ") > '" + out + ".txt' 2>&1; mv '" + out + ".txt' '" + out + ".done'");
    const std::string done = "Z:" + out + ".done";
    for (int i = 0; i < 3000; ++i) {
        std::ifstream in(done, std::ios::binary);
        if (in) {
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            in.close();
            std::remove(done.c_str());
            return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("no end of: " + line);
#else
    std::string text;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(("(" + line + ") 2>&1").c_str(), "r"), ::pclose);
    if (!pipe) return text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) text.append(buffer, n);
    return text;
#endif
}

}  // namespace linux_peer
