// tabula-server as a separate process for one test: a configuration file in
// a scratch directory, the real port read from "listening on ADDRESS:PORT",
// and a stop by SIGTERM (or SIGKILL) when the test ends.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "scratch_dir.h"

extern char** environ;

class ServerProcess {
public:
    // The [Server] lines are added to the file's [Server] section; the
    // other sections follow as given.
    explicit ServerProcess(const std::string& serverLines, const std::string& otherSections = "") {
        config_ = dir_.Write("server.ini", "[Server]\nAddress=127.0.0.1\n" + serverLines + "\n" + otherSections);
        log_ = dir_.Path() + "server.log";
        Start();
    }
    ~ServerProcess() { Kill(SIGKILL); }

    const ScratchDir& Dir() const { return dir_; }
    std::uint16_t Port() const { return port_; }
    bool Running() const { return pid_ > 0; }
    // The exit code of a server that ended while starting.
    int ExitCode() const { return exitCode_; }

    std::string Log() const {
        std::ifstream in(log_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Waits up to 5 seconds for text to appear in the log.
    bool WaitForLog(const std::string& text) const {
        for (int i = 0; i < 500; ++i) {
            if (Log().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Sends the signal and waits (at most 10 s) for the end; the exit code,
    // or -1 when the process did not end in time.
    int Stop(int signal = SIGTERM) {
        if (pid_ <= 0) return -1;
        ::kill(pid_, signal);
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    // Starts again on the same port (after Stop).
    void Restart() { Start(port_); }

private:
    void Start(std::uint16_t port = 0) {
        const std::string program = std::string(VESTARO_BINARY_DIR) + "/bin/tabula-server";
        const std::string portText = std::to_string(port);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Nothing of the server's may hold the test's own output open.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const char* argv[] = {program.c_str(), "--config", config_.c_str(), "--port", portText.c_str(), nullptr};
        const std::size_t before = Log().size();
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        for (int i = 0; i < 1000 && pid_ > 0; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return;
            }
            const std::string log = Log().substr(before);
            const std::size_t at = log.find("listening on ");
            const std::size_t colon = log.find('\n', at) == std::string::npos ? std::string::npos : log.rfind(':', log.find('\n', at));
            if (at != std::string::npos && colon != std::string::npos) {
                port_ = static_cast<std::uint16_t>(std::stoi(log.substr(colon + 1)));
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void Kill(int signal) {
        if (pid_ > 0) Stop(signal);
    }

    ScratchDir dir_;
    std::string config_, log_;
    pid_t pid_ = 0;
    std::uint16_t port_ = 0;
    int exitCode_ = -1;
};
