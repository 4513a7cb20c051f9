/*
 * Reads the company list and one company's settings from CONFIG07.INI and derives the file names
 * built on them. ReadCompanyLines turns the "BEDRIJVEN" section into "code=name" lines, which
 * CompanyEntries turns into choice entries. ReadCompanySettingsFile reads the section named by a
 * chosen code.
 */
#include "app/company_config.h"

#include "app/text_checks.h"
#include "base/paths.h"
#include "platform/ini_file.h"

namespace app {

std::string ConfigFileName(const std::string& directoryText) {
    return base::IncludeTrailingPathDelimiter(directoryText) + "CONFIG07.INI";
}

base::TStringList ReadCompanyLines(const std::string& configFile) {
    const platform::IniFile ini(configFile);
    base::TStringList lines;
    for (const std::string& key : ini.ReadSectionKeys("BEDRIJVEN"))
        lines.Add(key + "=" + ini.ReadString("BEDRIJVEN", key, ""));
    return lines;
}

std::vector<CompanyEntry> CompanyEntries(const base::TStringList& lines) {
    std::vector<CompanyEntry> entries;
    for (int i = 0; i < lines.Count(); ++i) {
        // Values looks up by name, so codes that differ only in letter case all show the first
        // such line's name.
        const std::string code = lines.Names(i);
        entries.push_back(CompanyEntry{code, lines.Values(code)});
    }
    return entries;
}

CompanySettings ReadCompanySettingsFile(const std::string& configFile, const std::string& companyCode) {
    const platform::IniFile ini(configFile);
    CompanySettings settings;
    settings.CompanyDirectory =
        base::IncludeTrailingPathDelimiter(ini.ReadString(companyCode, "BEDRIJF_DIRECTORY", ""));
    settings.UseServer = ini.ReadBool(companyCode, "USE_DBSERVER", false);
    settings.ServerName = ini.ReadString(companyCode, "PC_DBSERVER", "");
    return settings;
}

bool ServerNameIsIPv6Address(const std::string& serverName) {
    return serverName.find(':') != std::string::npos && IsIPv6Address(serverName);
}

// Expects the directory with its trailing delimiter, as ReadCompanySettingsFile returns it.
std::string LocalGlobalDirectory(const std::string& companyDirectory) {
    return companyDirectory + "GLOBAL" + base::PathDelim;
}

}  // namespace app
