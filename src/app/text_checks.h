// Text checks of the wizard: the IPv6 address test for server names, the
// replace helper it uses and the e-mail check. All work on 8-bit text.
#pragma once

#include <string>

namespace app {

// Whether text is written as an IPv6 address: at most one "::", at most
// eight groups of at most four hexadecimal digits.
bool IsIPv6Address(const std::string& text);

// Replaces the first occurrence of pattern (every one when all is set) by
// replacement; replaced text is not searched again.
std::string ReplaceText(const std::string& text, const std::string& pattern,
                        const std::string& replacement, bool all);

// The e-mail check of the location page: an empty text, or one with a "."
// somewhere after its first "@" (the mask "*@*.*"), used exactly as typed.
bool IsAcceptableEmailAddress(const std::string& text);

}  // namespace app
