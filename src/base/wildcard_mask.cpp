/*
 * Compiles a wildcard mask into a list of states and matches texts against it case-insensitively.
 * The states are literals, '?', bracket sets, and a final end-of-text literal. A '*' is not a
 * state of its own: it sets the skip flag of the next state, so any run of stars becomes one flag.
 * MatchText walks the states in order and backtracks through saved resume points when a later
 * state fails after a skip.
 */
#include "base/wildcard_mask.h"

#include <tuple>
#include <utility>

#include "base/format.h"
#include "base/text.h"

namespace base {
namespace {

// Windows-1252 is a single-byte code page: no byte starts a two-byte character.
bool IsLeadByte(unsigned char) { return false; }

unsigned char Up(char c) { return static_cast<unsigned char>(UpCaseChar(c)); }

// The reported position is one-based, so an unclosed "[" at the end of a one-byte mask reports
// (2).
EMaskException InvalidMask(const std::string& mask, std::size_t index) {
    return EMaskException(Format("'%s' is an invalid mask at (%d)",
                                       {mask, static_cast<int>(index + 1)}));
}

}  // namespace

TMask::TMask(const std::string& mask) {
    bool pendingSkip = false;
    int skipStates = 0;
    auto write = [&](State state, std::size_t index) {
        // The skip flag belongs to the state written next. Writing clears the flag, and the
        // constructor throws once more than MaxSkipStates states carry it.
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
                    if (previous < 0) throw InvalidMask(mask, i);
                    if (++i >= n) break;
                    // A range covers every uppercased code from the previous member through last.
                    // A mask that ends straight after the '-' leaves the set unclosed.
                    const int last = Up(mask[i++]);
                    for (int k = previous; k <= last; ++k) set.set.set(static_cast<std::size_t>(k));
                } else {
                    previous = Up(mask[i++]);
                    set.set.set(static_cast<std::size_t>(previous));
                }
            }
            // An unclosed bracket or an empty set, such as "[]", makes the mask invalid.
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
    // The closing end-of-text literal makes a match require the whole text to be used. A trailing
    // '*' puts its skip on this state, so the text may then end anywhere.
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
        // Both the text byte and the set members are uppercased. With negation, the state passes
        // exactly when the byte is not in the set.
        return !atEnd && (state.set.test(Up(text[pos])) != state.negate);
    case Kind::TwoByteLiteral:
        return pos + 1 < text.size() && static_cast<unsigned char>(text[pos]) == state.lead &&
               static_cast<unsigned char>(text[pos + 1]) == state.trail;
    }
    return false;
}

// For "*b" against "abb": the skip scan stops at pos 1, saves (2, 0), and the end literal then
// fails at pos 2. Resuming at pos 2 finds the second b, saves (3, 0), and the end literal passes
// at pos 3, so the text matches.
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
                // The resume point restarts the same skipping state one byte further on. None is
                // saved when the scan reached the end of the text.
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
        // The most recent resume point is tried first, which retries the innermost skip before any
        // outer one.
        std::tie(pos, index) = resume.back();
        resume.pop_back();
    }
}

bool MatchesWildcardMask(const std::string& text, const std::string& mask) {
    // The mask is compiled again on every call, and an invalid mask throws EMaskException.
    const TMask compiled(mask);
    return compiled.MatchText(text);
}

}  // namespace base
