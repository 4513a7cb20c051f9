// The independent shortcut reader lnkinfo (Debian liblnk-utils), for tests
// that check written shortcut files against it.
#pragma once

#include <map>
#include <sstream>
#include <string>

#include "../support/linux_peer.h"

// Runs lnkinfo on a file and returns its "name : value" lines.
inline std::map<std::string, std::string> LnkInfo(const std::string& file) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(
        linux_peer::RunShell("lnkinfo -c windows-1252 '" + linux_peer::LinuxPath(file) + "'"));
    std::string s;
    while (std::getline(lines, s)) {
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

inline bool HaveLnkInfo() {
    return linux_peer::RunShell("command -v lnkinfo >/dev/null && echo found") == "found\n";
}
