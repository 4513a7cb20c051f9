// Real peers for the client tests: the scripted loopback HTTP server and a
// private tinyproxy instance. Each is started by the test on a free loopback
// port, stopped by its id when the test ends, and ends by itself after a
// while should the test die first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace http_test {

// A temporary directory removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    // The names of the entries, sorted: to see that no temporary file stays behind.
    std::vector<std::string> Names() const;

private:
    std::filesystem::path path_;
};

// The actions a route of the scripted server performs, in order.
class Actions {
public:
    Actions& Send(const std::string& bytes);
    Actions& Sleep(double seconds);
    Actions& Drip(const std::string& bytes, double interval);
    Actions& Generate(std::int64_t count);
    Actions& SendFile(const std::string& path);
    Actions& Keep();
    Actions& Close();
    Actions& Reset();
    // The first actions when the request header has that value (nothing:
    // when it is absent), else the second.
    Actions& Match(const std::string& header, const std::optional<std::string>& value, const Actions& then,
                   const Actions& otherwise);
    const std::string& Json() const { return json_; }

private:
    Actions& Add(const std::string& item);
    std::string json_;
};

// A process started in the background with a self-imposed time limit.
class BackgroundProcess {
public:
    BackgroundProcess() = default;
    ~BackgroundProcess() { Stop(); }
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // Runs the command line under `timeout`, remembering its id in pidFile.
    void Start(const std::string& commandLine, const std::string& pidFile, int lifetimeSeconds);
    void Stop();

private:
    std::string pid_;
};

// Waits (up to ten seconds) for a file holding a port number.
std::uint16_t WaitForPortFile(const std::string& path);

class ScriptedServer {
public:
    // routes: request target (as sent on the request line) -> actions;
    // "*" answers every other target.
    // bindAddress and port: a loopback address of its own and a fixed port
    // (0: any free port).
    explicit ScriptedServer(const std::vector<std::pair<std::string, Actions>>& routes,
                            const std::string& bindAddress = "127.0.0.1", std::uint16_t port = 0);
    std::uint16_t Port() const { return port_; }
    std::string Url(const std::string& target) const;
    // The exact request heads received so far, in order.
    std::vector<std::string> Requests() const;
    // The client ports of the connections the requests came on.
    std::vector<int> RequestPeers() const;

private:
    TempDir dir_;
    BackgroundProcess process_;
    std::string address_;
    std::uint16_t port_ = 0;
};

// A loopback address of the 127.0.0.0/8 range that no other test uses.
std::string PrivateLoopbackAddress();

// The message of the E that action raises, or "(nothing raised)".
template <typename E, typename F>
std::string RaisedMessage(F&& action) {
    try {
        action();
    } catch (const E& e) {
        return e.Message();
    }
    return "(nothing raised)";
}

// A listener whose accept queue is full: a connect attempt is never answered.
class UnansweringListener {
public:
    UnansweringListener();
    std::uint16_t Port() const { return port_; }

private:
    TempDir dir_;
    BackgroundProcess process_;
    std::uint16_t port_ = 0;
};

// A private tinyproxy on a free loopback port; with a user name it admits
// only requests carrying that user's Basic credentials.
class Tinyproxy {
public:
    explicit Tinyproxy(const std::string& basicAuthUser = "", const std::string& basicAuthPassword = "");
    std::uint16_t Port() const { return port_; }

private:
    TempDir dir_;
    BackgroundProcess process_;
    std::uint16_t port_ = 0;
};

// A loopback port nobody listens on.
std::uint16_t FreePort();

// The whole contents of a file ("" when it cannot be read).
std::string FileContents(const std::string& path);

// A reply of that status line with the body and its Content-Length.
std::string ReplyWithBody(const std::string& statusLine, const std::string& body);

// The JSON string literal for 8-bit text (each byte one code point).
std::string JsonString(const std::string& bytes);

}  // namespace http_test
