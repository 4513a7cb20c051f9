// How a remote session reaches and talks to its server.
#pragma once

#include <cstdint>
#include <string>

#include "db/client/data_engine.h"

namespace db {

struct RemoteSettings {
    bool Encryption = false;
    std::string EncryptionPassword = DefaultEncryptionPassword;
    std::uint8_t Compression = 0;  // 0 off, 1 to 9 the level
    std::string Host;              // wins over Address when not empty
    std::string Address = "127.0.0.1";
    std::int32_t Port = kDefaultServerPort;
    std::string Service;           // wins over Port when not empty
    bool Trace = false;
    std::string User;
    std::string Password;
    std::uint16_t Timeout = 300;   // seconds
    bool Ping = false;
    std::uint16_t PingInterval = 60;  // seconds

    // The server as messages name it: the host when given, else the address.
    const std::string& ServerName() const { return Host.empty() ? Address : Host; }
};

}  // namespace db
