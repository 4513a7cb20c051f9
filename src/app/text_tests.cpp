/*
 * Compiles wildcard masks into a list of match states and tests texts against them, then builds
 * the IPv6 and e-mail checks on top. The TMask constructor turns each mask character into one
 * state, folds a "*" into the skip flag of the state that follows, and always ends with an
 * end-of-text literal. MatchText walks these states and backtracks through the resume points that
 * skip states leave behind. IsIPv6Address widens "::" into zero groups before testing each group,
 * and IsAcceptableEmailAddress runs the mask matcher.
 */
#include "app/text_tests.h"

#include <tuple>
#include <utility>

#include "base/format.h"
#include "base/string_list.h"
#include "base/text.h"

namespace app {
namespace {

// Windows-1252 is a single-byte code page: no byte starts a two-byte character.
bool IsLeadByte(unsigned char) { return false; }

// The cast to unsigned char keeps bytes above 127 positive, so they index the 256-bit sets and
// compare with upper-cased literals correctly.
unsigned char Up(char c) { return static_cast<unsigned char>(base::UpCaseChar(c)); }

EMaskException InvalidMask(const std::string& mask, std::size_t index) {
    // index is 0-based, so a fault found at index 3 is reported as (4).
    return EMaskException(base::Format("'%s' is an invalid mask at (%d)",
                                       {mask, static_cast<int>(index + 1)}));
}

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

TMask::TMask(const std::string& mask) {
    bool pendingSkip = false;
    int skipStates = 0;
    // Hands a pending "*" to the state being written; in "*a*b" both the A and the B state skip,
    // and the 31st skipping state raises.
    auto write = [&](State state, std::size_t index) {
        state.skip = pendingSkip;
        pendingSkip = false;
        if (state.skip && ++skipStates > MaxSkipStates) throw InvalidMask(mask, index);
        states_.push_back(state);
    };

    const std::size_t n = mask.size();
    std::size_t i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(mask[i]);
        if (c == '*') {
            pendingSkip = true;
            ++i;
        } else if (c == '?') {
            // After "*" a single any-character adds nothing the skip does not.
            if (!pendingSkip) write(MakeState(Kind::AnyChar), i);
            ++i;
        } else if (c == '[') {
            const std::size_t start = i++;
            State set = MakeState(Kind::Set);
            if (i < n && mask[i] == '!') {
                set.negate = true;
                ++i;
            }
            int previous = -1;
            bool closed = false;
            while (i < n) {
                const auto m = static_cast<unsigned char>(mask[i]);
                if (m == ']') {
                    closed = true;
                    break;
                }
                if (IsLeadByte(m)) {
                    i += 2;
                } else if (m == '-') {
                    // A "-" with nothing before it, as in "[-a]", raises at the dash.
                    if (previous < 0) throw InvalidMask(mask, i);
                    // A mask ending in "[a-" stops here with closed still false and raises below
                    // at the mask's end.
                    if (++i >= n) break;
                    const int last = Up(mask[i++]);
                    // Ranges fill by upper-cased byte value: "[a-c]" sets A, B and C, and a
                    // reversed range such as "[z-a]" adds nothing beyond the Z already set.
                    for (int k = previous; k <= last; ++k) set.set.set(static_cast<std::size_t>(k));
                } else {
                    previous = Up(mask[i++]);
                    set.set.set(static_cast<std::size_t>(previous));
                }
            }
            // An unclosed set, or one with no members such as "[]", raises.
            if (!closed || set.set.none()) throw InvalidMask(mask, i);
            ++i;
            write(set, start);
        } else if (IsLeadByte(c) && i + 1 < n) {
            State pair = MakeState(Kind::TwoByteLiteral);
            pair.lead = c;
            pair.trail = static_cast<unsigned char>(mask[i + 1]);
            write(pair, i);
            i += 2;
        } else {
            write(MakeLiteral(Up(mask[i])), i);
            ++i;
        }
    }
    // Because this end literal always closes the list, a mask matches only a whole text; a
    // trailing "*" makes it skip, so "a*" matches "abc".
    write(MakeLiteral(EndOfText), n);
}

TMask::State TMask::MakeState(Kind kind) {
    State state;
    state.kind = kind;
    return state;
}

TMask::State TMask::MakeLiteral(int literal) {
    State state = MakeState(Kind::Literal);
    state.literal = literal;
    return state;
}

bool TMask::Passes(const State& state, const std::string& text, std::size_t pos) const {
    const bool atEnd = pos >= text.size();
    switch (state.kind) {
    case Kind::Literal:
        if (state.literal == EndOfText) return atEnd;
        return !atEnd && Up(text[pos]) == state.literal;
    case Kind::AnyChar:
        return !atEnd;
    case Kind::Set:
        return !atEnd && (state.set.test(Up(text[pos])) != state.negate);
    case Kind::TwoByteLiteral:
        return pos + 1 < text.size() && static_cast<unsigned char>(text[pos]) == state.lead &&
               static_cast<unsigned char>(text[pos + 1]) == state.trail;
    }
    return false;
}

bool TMask::MatchText(const std::string& text) const {
    // Resume points: where a skipping state may try its next candidate.
    std::vector<std::pair<std::size_t, std::size_t>> resume;
    std::size_t pos = 0;
    std::size_t index = 0;
    for (;;) {
        bool matched = true;
        for (; index < states_.size(); ++index) {
            const State& state = states_[index];
            if (state.skip) {
                while (pos < text.size() && !Passes(state, text, pos)) ++pos;
                // pos + 1 lets a retry start past this candidate; when the text is used up there
                // is nothing left to retry.
                if (pos < text.size()) resume.emplace_back(pos + 1, index);
            }
            if (!Passes(state, text, pos)) {
                matched = false;
                break;
            }
            pos += state.kind == Kind::TwoByteLiteral ? 2 : 1;
        }
        if (matched) return true;
        if (resume.empty()) return false;
        // The latest resume point is tried first, so the nearest skip widens before any earlier
        // one.
        std::tie(pos, index) = resume.back();
        resume.pop_back();
    }
}

bool MatchesWildcardMask(const std::string& text, const std::string& mask) {
    const TMask compiled(mask);
    return compiled.MatchText(text);
}

bool IsIPv6Address(const std::string& text) {
    std::string work = text;
    int doubleColons = 0;
    // Each "::" found is removed before the next search, so ":::" counts once and "1::2::3" counts
    // twice.
    for (std::size_t at; (at = work.find("::")) != std::string::npos;) {
        work.erase(at, 2);
        ++doubleColons;
    }
    if (doubleColons > 1) return false;

    // "1::2" becomes "1:Multi:2", giving the groups 1, Multi and 2; "::1" gives an empty first
    // group.
    std::vector<std::string> groups = SplitGroups(ReplaceText(text, "::", ":Multi:", true));
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (!base::SameText(groups[i], "Multi")) continue;
        const std::size_t n = groups.size();
        groups[i] = "0000";
        // With 1, Multi and 2 (n = 3), five zero groups go in before the marker's place, eight in
        // all; a leading empty group from "::1" also becomes 0000.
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
        // Each group is padded to four digits, so "1" becomes "0001"; five characters or more
        // fail.
        if (trimmed.size() > 4) return false;
        joined += std::string(4 - trimmed.size(), '0') + trimmed;
    }
    // Eight explicit groups plus a "::" make nine and fail here.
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
        // Text before the match is copied together with the replacement, so the replacement is
        // never searched again: ReplaceText("a::b", "::", ":Multi:", true) gives "a:Multi:b".
        result += rest.substr(0, at) + replacement;
        rest.erase(0, at + pattern.size());
    } while (all && rest.find(pattern) != std::string::npos);
    return result + rest;
}

bool IsAcceptableEmailAddress(const std::string& text) {
    return text.empty() || MatchesWildcardMask(text, "*@*.*");
}

}  // namespace app
