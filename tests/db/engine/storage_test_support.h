// Small fixtures for the storage tests: scratch directories, field lists,
// byte patches of table files.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "db/engine/data_directory.h"
#include "db/engine/engine_error.h"
#include "db/engine/field_definition.h"
#include "db/engine/little_endian.h"
#include "db/engine/storage_session.h"

namespace storage_test {

// The second process of the sharing tests (tests/db/engine/storage_peer.cpp).
inline const std::string kPeer = std::string(VESTARO_BINARY_DIR) + "/tests/storage_peer";

// The peer holding a table open exclusively for a while, in a process of its
// own; Ready() once it has the table open.
class PeerHoldingTable {
public:
    PeerHoldingTable(const std::string& directory, const std::string& table, int millis)
        : ready_(directory + "ready") {
        const std::string command =
            kPeer + " hold " + directory + " " + table + " " + std::to_string(millis) + " " + ready_;
        thread_ = std::thread([command] { std::system(command.c_str()); });
        for (int i = 0; i < 3000 && !Ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~PeerHoldingTable() { Join(); }
    bool Ready() const { return std::filesystem::exists(ready_); }
    // Waits until the peer has ended.
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::string ready_;
    std::thread thread_;
};

class ScratchDir {
public:
    ScratchDir() {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("storage_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "_" + std::to_string(++counter));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string Path() const { return path_.string() + "/"; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline db::TFieldDefinition Field(const std::string& name, std::uint8_t type, std::uint8_t subtype = 0,
                                  int size = 0, int decimals = 0) {
    db::TFieldDefinition f;
    f.SetName(name);
    f.SetType(type);
    f.SetSubtype(subtype);
    f.SetDeclaredSize(size);
    f.SetDeclaredDecimals(decimals);
    return f;
}

// The engine error code a call raises, or 0 when it raises none.
inline std::uint16_t ErrorCodeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const db::ETabulaEngineError& e) {
        return e.EngineErrorCode;
    }
    return 0;
}

inline std::vector<std::uint8_t> ReadFileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

template <typename T>
void PatchFile(const std::string& name, std::size_t offset, T value) {
    std::vector<std::uint8_t> bytes = ReadFileBytes(name);
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
    WriteFileBytes(name, bytes);
}

// A lock file's bytes: the counter, L and the names in slot order.
inline std::vector<std::uint8_t> LockFileContent(std::uint32_t counter, const std::vector<std::string>& names) {
    std::vector<std::uint8_t> bytes(8);
    for (const std::string& name : names) {
        bytes.push_back(static_cast<std::uint8_t>(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
    }
    db::PutLE<std::uint32_t>(bytes.data(), counter);
    db::PutLE<std::uint32_t>(bytes.data() + 4, static_cast<std::uint32_t>(bytes.size() - 4));
    return bytes;
}

inline void AppendBytes(const std::string& name, std::size_t count) {
    std::ofstream out(name, std::ios::binary | std::ios::app);
    out.write(std::string(count, 'x').data(), static_cast<std::streamsize>(count));
}

}  // namespace storage_test
