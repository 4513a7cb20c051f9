// The product's configuration file CONFIG07.INI: its company list and the
// settings of one company.
#pragma once

#include <string>
#include <vector>

#include "base/string_list.h"

namespace app {

// The configuration file named by the text of the directory edit: the text
// with a trailing path delimiter when it has none, then "CONFIG07.INI".
std::string ConfigFileName(const std::string& directoryText);

// The "BEDRIJVEN" section as lines "code=name", one per key in file order.
// Empty when the file or the section is missing.
base::TStringList ReadCompanyLines(const std::string& configFile);

// One entry of the company choice: the code it stands for and the name it
// shows (8-bit text).
struct CompanyEntry {
    std::string Code;
    std::string Name;
};

// The company list as the choice box is filled: for every line, its name
// (the text before the first "=") as the code, and as the shown name the
// value of the first line whose name equals it ignoring letter case.
std::vector<CompanyEntry> CompanyEntries(const base::TStringList& lines);

// The settings of one company (the section named by its code).
struct CompanySettings {
    std::string CompanyDirectory;  // "BEDRIJF_DIRECTORY", with a trailing path delimiter
    bool UseServer = false;        // "USE_DBSERVER", read as a Boolean, default false
    std::string ServerName;        // "PC_DBSERVER"
};

CompanySettings ReadCompanySettingsFile(const std::string& configFile, const std::string& companyCode);

// Whether the server name is handed to the database session as an address
// rather than a host name: only a name with a ":" that IsIPv6Address
// accepts. A short name of hexadecimal letters ("db1", "beef") passes the
// IPv6 test alone, but is a host name.
bool ServerNameIsIPv6Address(const std::string& serverName);

// The customer data read from local files: the company directory, "GLOBAL"
// and a path delimiter.
std::string LocalGlobalDirectory(const std::string& companyDirectory);

// The name of that database on a database server.
inline constexpr const char* ServerGlobalDatabase = "GLOBAL";

}  // namespace app
