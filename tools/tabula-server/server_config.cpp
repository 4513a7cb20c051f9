/*
 * Turns the server's INI file and command line into a ServerConfig, checking each entry as it is
 * read and raising EServerConfig at the first one that cannot be used. The message names the
 * section, the key and the value. LoadServerConfig reads the [Server] numbers and flags through
 * ReadNumber's range check. It then reads the [Databases] and [Users] sections into maps keyed by
 * the upper-cased name, so later lookups ignore case. AddressBlocked runs a small recursive
 * wildcard matcher over each configured mask.
 */
#include "server_config.h"

#include "base/paths.h"
#include "base/text.h"
#include "db/engine/data_directory.h"
#include "platform/ini_file.h"

namespace tabula_server {
namespace {

const char* const kServer = "Server";

// Absolute means a leading slash or backslash, or a drive colon as second character as in
// "C:data". Any other path is later joined to the configuration file's directory.
bool IsAbsolutePath(const std::string& path) {
    return !path.empty() && (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
}

// A missing or empty key gives the default without a range check. Any other value must parse as an
// integer within lowest..highest, so Port=70000 or Port=abc raises EServerConfig.
int ReadNumber(const platform::IniFile& ini, const char* key, int defaultValue, int lowest, int highest) {
    const std::string text = ini.ReadString(kServer, key, "");
    if (text.empty()) return defaultValue;
    const auto value = base::TryStrToInt(text);
    if (!value || *value < lowest || *value > highest)
        throw EServerConfig("[Server] " + std::string(key) + "=" + text + ": a number from " +
                            std::to_string(lowest) + " to " + std::to_string(highest) + " is expected");
    return *value;
}

bool ReadFlag(const platform::IniFile& ini, const char* key, bool defaultValue) {
    // Only 0 and 1 are accepted; a value of 2 or "yes" raises EServerConfig.
    return ReadNumber(ini, key, defaultValue ? 1 : 0, 0, 1) != 0;
}

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    // The "<=" lets the text after the last comma, or an empty text, still be read once. Trimmed
    // empty items are dropped, so "a, ,b," gives "a" and "b".
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        std::string item = base::Trim(std::string_view(text).substr(start, end - start));
        if (!item.empty()) items.push_back(std::move(item));
        start = end + 1;
    }
    return items;
}

// Matches text from position t against mask from position m. A "*" tries every split point from t
// to the end of the text, so "1*3" matches "123" by letting the star take "2".
bool MatchFrom(const std::string& text, std::size_t t, const std::string& mask, std::size_t m) {
    while (m < mask.size()) {
        if (mask[m] == '*') {
            for (std::size_t k = t; k <= text.size(); ++k)
                if (MatchFrom(text, k, mask, m + 1)) return true;
            return false;
        }
        if (t >= text.size()) return false;
        if (mask[m] != '?' && base::UpCaseChar(mask[m]) != base::UpCaseChar(text[t])) return false;
        ++t;
        ++m;
    }
    // The mask has run out, so it matches only when the text has too: mask "1" does not match
    // "12".
    return t == text.size();
}

}  // namespace

bool MatchesAddressMask(const std::string& address, const std::string& mask) {
    // Runs of "*" are one "*": the backtracking then stays small.
    std::string compact;
    for (char c : mask)
        if (c != '*' || compact.empty() || compact.back() != '*') compact += c;
    return MatchFrom(address, 0, compact, 0);
}

// Trimming first means " sales " counts as plain and names the same database as "sales".
bool IsPlainDatabaseName(const std::string& name) {
    const std::string trimmed = base::Trim(name);
    if (trimmed.empty() || trimmed == "." || trimmed == "..") return false;
    for (char c : trimmed)
        if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
    return true;
}

std::optional<std::string> ServerConfig::DatabaseDirectory(const std::string& name) const {
    if (!IsPlainDatabaseName(name)) return std::nullopt;
    // The key is built the same way LoadServerConfig builds it: trimmed, then upper-cased.
    const auto it = Databases.find(base::UpperCase(base::Trim(name)));
    if (it == Databases.end()) return std::nullopt;
    return it->second;
}

bool ServerConfig::CheckLogin(const std::string& user, const std::string& password) const {
    const auto it = Users.find(base::UpperCase(user));
    // The user name is upper-cased but not trimmed. The password must match exactly, case
    // included, and an empty user name is always refused.
    return it != Users.end() && !user.empty() && it->second == password;
}

bool ServerConfig::AddressBlocked(const std::string& address) const {
    for (const std::string& mask : BlockedAddresses)
        if (MatchesAddressMask(address, mask)) return true;
    return false;
}

ServerConfig LoadServerConfig(const std::string& fileName) {
    const platform::IniFile ini(fileName);
    if (!ini.Exists()) throw EServerConfig("The configuration file '" + fileName + "' cannot be read");
    ServerConfig config;
    config.Address = ini.ReadString(kServer, "Address", "");
    // Port 0 is accepted, which leaves the choice of port to the system when binding.
    config.Port = static_cast<std::uint16_t>(ReadNumber(ini, "Port", 12005, 0, 65535));
    config.EncryptionRequired = ReadFlag(ini, "EncryptionRequired", false);
    // The built-in password stays when the key is absent; a value that reads as empty is refused
    // just below.
    config.EncryptionPassword = ini.ReadString(kServer, "EncryptionPassword", config.EncryptionPassword);
    if (config.EncryptionPassword.empty())
        throw EServerConfig("[Server] EncryptionPassword must not be empty");
    config.CompressionAllowed = ReadFlag(ini, "CompressionAllowed", true);
    config.MaxConnections = ReadNumber(ini, "MaxConnections", 100, 1, 10000);
    config.MaxConnectionsPerUser = ReadNumber(ini, "MaxConnectionsPerUser", 0, 0, 10000);
    config.BlockedAddresses = SplitList(ini.ReadString(kServer, "BlockedAddresses", ""));
    config.AcceptLogins = ReadFlag(ini, "AcceptLogins", true);
    // The upper bound is 7 * 24 * 3600 = 604800 seconds, one week.
    config.SessionKeepSeconds = ReadNumber(ini, "SessionKeepSeconds", 300, 0, 7 * 24 * 3600);
    config.MessageTimeoutSeconds = ReadNumber(ini, "MessageTimeoutSeconds", 60, 1, 3600);

    const std::string base = base::ExtractFilePath(fileName);
    for (const std::string& name : ini.ReadSectionKeys("Databases")) {
        // Each entry is checked before the duplicate test below, so a bad repeated entry still
        // raises.
        if (!IsPlainDatabaseName(name))
            throw EServerConfig("[Databases] " + name + ": a database name is a plain name, not a path");
        if (db::IsMemoryDatabase(name))
            throw EServerConfig("[Databases] " + name + ": the name of the in-memory database cannot be served");
        std::string directory = ini.ReadString("Databases", name, "");
        if (directory.empty()) throw EServerConfig("[Databases] " + name + ": no directory given");
        directory = base::NormalizePathDelimiters(directory);
        // Example: with the file in /etc/tabula/ and the value "data/sales", the directory becomes
        // /etc/tabula/data/sales/.
        if (!IsAbsolutePath(directory)) directory = base + directory;
        const std::string key = base::UpperCase(base::Trim(name));
        if (config.Databases.count(key)) continue;  // the first entry wins, as for every INI key
        config.Databases[key] = base::IncludeTrailingPathDelimiter(directory);
        config.DatabaseNames[key] = base::Trim(name);
    }
    for (const std::string& user : ini.ReadSectionKeys("Users")) {
        // 255 is the most that the single length byte in the login's credential block can
        // describe.
        if (user.empty() || user.size() > 255) throw EServerConfig("[Users] " + user + ": a user name has 1 to 255 characters");
        const std::string password = ini.ReadString("Users", user, "");
        if (password.size() > 255) throw EServerConfig("[Users] " + user + ": a password has at most 255 characters");
        // emplace keeps the first of two user names that differ only in case.
        config.Users.emplace(base::UpperCase(user), password);
    }
    return config;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    const std::string usage = "usage: tabula-server --config FILE [--address ADDRESS] [--port PORT]";
    CommandLine line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Every argument must be one of the three options followed by its value. An option given
        // twice keeps its last value.
        if (i + 1 >= args.size() || (a != "--config" && a != "--address" && a != "--port"))
            throw EServerConfig(usage);
        const std::string& value = args[++i];
        if (a == "--config") {
            line.ConfigFile = value;
        } else if (a == "--address") {
            line.Address = value;
        } else {
            const auto port = base::TryStrToInt(value);
            if (!port || *port < 0 || *port > 65535) throw EServerConfig("--port " + value + ": a port from 0 to 65535 is expected");
            line.Port = static_cast<std::uint16_t>(*port);
        }
    }
    if (line.ConfigFile.empty()) throw EServerConfig(usage);
    return line;
}

}  // namespace tabula_server
