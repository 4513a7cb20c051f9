#include "test_peers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "../support/linux_peer.h"
#include "platform/tcp_socket.h"

namespace http_test {
namespace {

const std::string kServerScript = std::string(VESTARO_SOURCE_DIR) + "/tests/http/scripted_server.py";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string Quote(const std::string& text) { return "'" + text + "'"; }

#ifdef _WIN32
std::filesystem::path ScratchRoot() { return "Z:\\tmp"; }
#else
std::filesystem::path ScratchRoot() { return std::filesystem::temp_directory_path(); }
#endif

using linux_peer::LinuxPath;
std::string PeerPath(const std::string& path) { return LinuxPath(path); }
void RunShell(const std::string& line) { linux_peer::StartShell(line); }

std::string PeerQuote(const std::string& path) { return Quote(PeerPath(path)); }

}  // namespace

TempDir::TempDir() {
    std::random_device random;
    path_ = ScratchRoot() / ("vestaro-http-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string FileContents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ReplyWithBody(const std::string& statusLine, const std::string& body) {
    return statusLine + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string JsonString(const std::string& bytes) {
    std::string out = "\"";
    char escape[8];
    for (const unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

Actions& Actions::Add(const std::string& item) {
    json_ += (json_.empty() ? "" : ", ") + item;
    return *this;
}
Actions& Actions::Send(const std::string& bytes) { return Add("[\"send\", " + JsonString(bytes) + "]"); }
Actions& Actions::Sleep(double seconds) { return Add("[\"sleep\", " + std::to_string(seconds) + "]"); }
Actions& Actions::Drip(const std::string& bytes, double interval) {
    return Add("[\"drip\", " + JsonString(bytes) + ", " + std::to_string(interval) + "]");
}
Actions& Actions::Generate(std::int64_t count) { return Add("[\"generate\", " + std::to_string(count) + "]"); }
Actions& Actions::SendFile(const std::string& path) { return Add("[\"file\", " + JsonString(PeerPath(path)) + "]"); }
Actions& Actions::Keep() { return Add("[\"keep\"]"); }
Actions& Actions::Close() { return Add("[\"close\"]"); }
Actions& Actions::Reset() { return Add("[\"reset\"]"); }
Actions& Actions::Match(const std::string& header, const std::optional<std::string>& value, const Actions& then,
                        const Actions& otherwise) {
    return Add("[\"match\", " + JsonString(header) + ", " + (value ? JsonString(*value) : std::string("null")) +
               ", [" + then.Json() + "], [" + otherwise.Json() + "]]");
}

void BackgroundProcess::Start(const std::string& commandLine, const std::string& pidFile, int lifetimeSeconds) {
    const std::string line = "timeout -k 5 " + std::to_string(lifetimeSeconds) + " " + commandLine +
                             " </dev/null >/dev/null 2>&1 & echo $! > " + PeerQuote(pidFile);
    RunShell(line);
    for (int i = 0; i < 100 && pid_.empty(); ++i) {
        std::string text = ReadFile(pidFile);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        if (!text.empty()) pid_ = text;
        else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void BackgroundProcess::Stop() {
    if (pid_.empty()) return;
    // timeout passes the signal on to the process it watches.
    try {
        RunShell("kill " + pid_ + " 2>/dev/null || true");
    } catch (const std::exception&) {
        // Its own time limit ends it.
    }
    pid_.clear();
}

std::uint16_t WaitForPortFile(const std::string& path) {
    for (int i = 0; i < 1000; ++i) {
        const std::string text = ReadFile(path);
        if (!text.empty()) return static_cast<std::uint16_t>(std::stoi(text));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("peer did not start: " + path);
}

std::uint16_t FreePort() {
    platform::TcpSocket s;
    if (s.Open() != 0 || s.Bind("127.0.0.1", 0) != 0) throw std::runtime_error("no free port");
    std::uint16_t port = 0;
    s.LocalAddress(port);
    return port;
}

std::string PrivateLoopbackAddress() {
    std::random_device random;
    return "127.77." + std::to_string(1 + random() % 250) + "." + std::to_string(1 + random() % 250);
}

ScriptedServer::ScriptedServer(const std::vector<std::pair<std::string, Actions>>& routes,
                               const std::string& bindAddress, std::uint16_t port)
    : address_(bindAddress) {
    std::string json = "{";
    for (std::size_t i = 0; i < routes.size(); ++i)
        json += (i ? ", " : "") + JsonString(routes[i].first) + ": [" + routes[i].second.Json() + "]";
    json += "}";
    std::ofstream(dir_.File("script.json"), std::ios::binary) << json;
    process_.Start("python3 " + Quote(kServerScript) + " --script " + PeerQuote(dir_.File("script.json")) +
                       " --capture " + PeerQuote(dir_.File("capture.txt")) + " --port-file " +
                       PeerQuote(dir_.File("port")) + " --bind " + bindAddress + " --port " + std::to_string(port),
                   dir_.File("pid"), 240);
    port_ = WaitForPortFile(dir_.File("port"));
}

std::string ScriptedServer::Url(const std::string& target) const {
    const std::string host = address_.find(':') != std::string::npos ? "[" + address_ + "]" : address_;
    return "http://" + host + ":" + std::to_string(port_) + target;
}

std::vector<std::string> ScriptedServer::Requests() const {
    std::vector<std::string> heads;
    std::istringstream lines(ReadFile(dir_.File("capture.txt")));
    std::string peer, hex;
    while (lines >> peer >> hex) {
        std::string head;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            head += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        heads.push_back(head);
    }
    return heads;
}

std::vector<int> ScriptedServer::RequestPeers() const {
    std::vector<int> peers;
    std::istringstream lines(ReadFile(dir_.File("capture.txt")));
    std::string peer, hex;
    while (lines >> peer >> hex) peers.push_back(std::stoi(peer));
    return peers;
}

UnansweringListener::UnansweringListener() {
    process_.Start("python3 " + Quote(kServerScript) + " --mode backlog --port-file " + PeerQuote(dir_.File("port")),
                   dir_.File("pid"), 120);
    port_ = WaitForPortFile(dir_.File("port"));
}

Tinyproxy::Tinyproxy(const std::string& basicAuthUser, const std::string& basicAuthPassword) {
    port_ = FreePort();
    std::ofstream config(dir_.File("tinyproxy.conf"), std::ios::binary);  // LF line ends on every system
    if (!basicAuthUser.empty()) config << "BasicAuth " << basicAuthUser << " " << basicAuthPassword << "\n";
    config
        << "Port " << port_ << "\n"
        << "Listen 127.0.0.1\n"
        << "Timeout 30\n"
        << "MaxClients 10\n"
        << "Allow 127.0.0.1\n"
        << "LogLevel Error\n"
        << "LogFile \"" << PeerPath(dir_.File("tinyproxy.log")) << "\"\n"
        << "DisableViaHeader Yes\n";
    config.close();
    process_.Start("tinyproxy -d -c " + PeerQuote(dir_.File("tinyproxy.conf")), dir_.File("pid"), 240);
    // Ready once it accepts a connection.
    for (int i = 0; i < 500; ++i) {
        platform::TcpSocket probe;
        if (probe.Open() == 0 && probe.Connect("127.0.0.1", port_) == 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("tinyproxy did not start");
}

}  // namespace http_test
