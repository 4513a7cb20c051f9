// Wildcard masks over 8-bit text: "*" any run of characters, "?" one
// character, "[...]" a set; used for e-mail checks and address lists.
#pragma once

#include <bitset>
#include <string>
#include <vector>

#include "base/exception.h"

namespace base {

// An invalid mask: "'%s' is an invalid mask at (%d)" with the mask and the
// 1-based position where the fault was found.
class EMaskException : public Exception {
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

}  // namespace base
