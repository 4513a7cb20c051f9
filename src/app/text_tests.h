// Text tests: a wildcard mask matcher, the IPv6 address test for server
// names and the replace helper it uses. All work on 8-bit text.
#pragma once

#include <bitset>
#include <string>
#include <vector>

#include "base/exception.h"

namespace app {

// An invalid mask: "'%s' is an invalid mask at (%d)" with the mask and the
// 1-based position where the fault was found.
class EMaskException : public base::Exception {
public:
    using Exception::Exception;
};

// A compiled wildcard mask: "*" any run of characters, "?" one character,
// "[...]" a set ("[!...]" negated, "a-z" ranges), anything else itself.
// Letters a to z match either case.
class TMask {
public:
    explicit TMask(const std::string& mask);
    bool MatchText(const std::string& text) const;

    // At most this many states may follow a "*".
    static constexpr int MaxSkipStates = 30;

private:
    enum class Kind { Literal, AnyChar, Set, TwoByteLiteral };
    struct State {
        bool skip = false;
        Kind kind = Kind::Literal;
        int literal = 0;  // upper-cased byte, or EndOfText
        bool negate = false;
        std::bitset<256> set;
        unsigned char lead = 0, trail = 0;
    };
    static constexpr int EndOfText = -1;

    static State MakeState(Kind kind);
    static State MakeLiteral(int literal);
    bool Passes(const State& state, const std::string& text, std::size_t pos) const;
    std::vector<State> states_;
};

// Whether text matches mask; the mask may raise EMaskException.
bool MatchesWildcardMask(const std::string& text, const std::string& mask);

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
