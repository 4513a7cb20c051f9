// The database server's configuration: an INI file (format in
// docs/tabula-server.md) read once at start, with the command line's
// --address and --port laid over it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/exception.h"

namespace tabula_server {

// A configuration that cannot be used; the message says which entry and why.
class EServerConfig : public base::Exception {
public:
    using base::Exception::Exception;
};

struct ServerConfig {
    std::string Address;          // "" listens on every IPv4 address
    std::uint16_t Port = 12005;
    std::map<std::string, std::string> Databases;  // upper-cased name -> directory (with trailing delimiter)
    std::map<std::string, std::string> DatabaseNames;  // upper-cased name -> name as configured
    std::map<std::string, std::string> Users;      // upper-cased user name -> password
    bool EncryptionRequired = false;
    std::string EncryptionPassword = "quillstream";
    bool CompressionAllowed = true;
    int MaxConnections = 100;
    int MaxConnectionsPerUser = 0;  // 0: no limit per user
    std::vector<std::string> BlockedAddresses;  // wildcard masks ("*", "?")
    bool AcceptLogins = true;
    int SessionKeepSeconds = 300;
    // Once a message has begun, the rest must arrive within this time.
    int MessageTimeoutSeconds = 60;

    // The directory of a configured database, or nothing (names ignore case).
    std::optional<std::string> DatabaseDirectory(const std::string& name) const;
    // True when the user exists and the password is exactly the configured one.
    bool CheckLogin(const std::string& user, const std::string& password) const;
    bool AddressBlocked(const std::string& address) const;
};

// Reads the file; relative database directories are taken from the file's
// own directory. Raises EServerConfig for a missing file or a bad entry.
ServerConfig LoadServerConfig(const std::string& fileName);

// Command-line overrides.
struct CommandLine {
    std::string ConfigFile;
    std::optional<std::string> Address;
    std::optional<std::uint16_t> Port;
};
// Raises EServerConfig with a usage message for an argument it does not know.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// "*" matches any run of characters, "?" one character; letters ignore case.
bool MatchesAddressMask(const std::string& address, const std::string& mask);

// A database name is a plain name: not empty, no path delimiter of either
// platform, no drive colon, not "." or "..".
bool IsPlainDatabaseName(const std::string& name);

}  // namespace tabula_server
