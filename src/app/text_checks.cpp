#include "app/text_checks.h"

#include <string>
#include <vector>

#include "base/string_list.h"
#include "base/text.h"
#include "base/wildcard_mask.h"

namespace app {
namespace {

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Everything before the first ":" is the next group, until nothing is left;
// an empty text is one empty group, a trailing ":" starts no group.
std::vector<std::string> SplitGroups(std::string rest) {
    std::vector<std::string> groups;
    do {
        const std::size_t colon = rest.find(':');
        if (colon == std::string::npos) {
            groups.push_back(rest);
            rest.clear();
        } else {
            groups.push_back(rest.substr(0, colon));
            rest.erase(0, colon + 1);
        }
    } while (!rest.empty());
    return groups;
}

}  // namespace

bool IsIPv6Address(const std::string& text) {
    std::string work = text;
    int doubleColons = 0;
    for (std::size_t at; (at = work.find("::")) != std::string::npos;) {
        work.erase(at, 2);
        ++doubleColons;
    }
    if (doubleColons > 1) return false;

    std::vector<std::string> groups = SplitGroups(ReplaceText(text, "::", ":Multi:", true));
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (!base::SameText(groups[i], "Multi")) continue;
        const std::size_t n = groups.size();
        groups[i] = "0000";
        if (n <= 7) groups.insert(groups.begin() + static_cast<std::ptrdiff_t>(i), 8 - n, "0000");
        if (groups[0].empty()) groups[0] = "0000";
    }

    // Through comma text and back: a group holding a blank, a control
    // character, a quote or a comma comes back quoted and so fails below.
    base::TStringList list;
    for (std::string& g : groups) list.Add(std::move(g));
    groups = SplitGroups(ReplaceText(list.CommaText(), ",", ":", true));

    std::string joined;
    for (const std::string& g : groups) {
        const std::string trimmed = base::Trim(g);
        if (trimmed.size() > 4) return false;
        joined += std::string(4 - trimmed.size(), '0') + trimmed;
    }
    if (groups.size() > 8 || joined.empty()) return false;
    for (char c : joined)
        if (!IsHexDigit(c)) return false;
    return true;
}

std::string ReplaceText(const std::string& text, const std::string& pattern,
                        const std::string& replacement, bool all) {
    // An empty pattern occurs nowhere worth replacing (and would never end).
    if (pattern.empty() || pattern == replacement || text.find(pattern) == std::string::npos) return text;
    std::string result;
    std::string rest = text;
    std::size_t at;
    do {
        at = rest.find(pattern);
        result += rest.substr(0, at) + replacement;
        rest.erase(0, at + pattern.size());
    } while (all && rest.find(pattern) != std::string::npos);
    return result + rest;
}

bool IsAcceptableEmailAddress(const std::string& text) {
    return text.empty() || base::MatchesWildcardMask(text, "*@*.*");
}

}  // namespace app
