// The independent shortcut reader lnkinfo (Debian liblnk-utils), for tests
// that check written shortcut files against it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

// Runs lnkinfo on a file and returns its "name : value" lines.
inline std::map<std::string, std::string> LnkInfo(const std::string& file) {
    std::map<std::string, std::string> fields;
    const std::string command = "lnkinfo -c windows-1252 '" + file + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return fields;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        const std::size_t colon = s.find(": ");
        const std::size_t start = s.find_first_not_of('\t');
        if (colon == std::string::npos || start == std::string::npos || start >= colon) continue;
        std::string name = s.substr(start, colon - start);
        while (!name.empty() && (name.back() == '\t' || name.back() == ' ')) name.pop_back();
        fields[name] = s.substr(colon + 2);
    }
    return fields;
}

inline bool HaveLnkInfo() { return std::system("command -v lnkinfo >/dev/null 2>&1") == 0; }

