/*
 * Cuts an SQL text into tokens one at a time, tracking offset, line and column so every token and
 * every error carries its position. Next skips blanks and comments, then classifies the token by
 * its first character; Delimited reads strings and bracketed or quoted names, turning doubled
 * quotes into one. Peek holds one token of lookahead, which the following Next or Take hands out.
 * Errors go through Fail, which raises the parse engine error with the statement name the caller
 * set.
 */
#include "db/engine/sql_tokenizer.h"

#include "base/text.h"
#include "db/engine/engine_error.h"

namespace db::sql {
namespace {

bool IsIdentStart(unsigned char c) {
    // Bytes 128 to 254 count as letters so names in non-ASCII text stay whole; byte 255 does not.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 128 && c <= 254);
}

bool IsIdentPart(unsigned char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool Token::IsKeyword(std::string_view keyword) const {
    // Only plain identifiers can be keywords, so [WHERE] or "FROM" are always names.
    return Kind == TokenKind::Identifier && base::SameText(Text, keyword);
}

std::string Token::Display() const { return Kind == TokenKind::End ? std::string("end of statement") : Text; }

Tokenizer::Tokenizer(std::string_view text, std::size_t offset, int line, int column)
    : text_(text), pos_(offset), line_(line), column_(column) {}

void Tokenizer::Fail(const std::string& message, int line, int column) const {
    EngineErrorContext context;
    context.Message = message;
    context.Line = line;
    context.Column = column;
    throw ETabulaEngineError(TABULA_SQLPARSE, context);
}

// At the end of the text the message says "Missing", elsewhere "Expected ... but instead found"
// with the token's text.
void Tokenizer::Expected(const std::string& what, const Token& found) const {
    if (found.Kind == TokenKind::End)
        Fail("Missing " + what + " in " + statementName_, found.Line, found.Column);
    Fail("Expected " + what + " but instead found " + found.Text + " in " + statementName_, found.Line,
         found.Column);
}

// Stops early at the end of the text; a "\n" starts a new line at column 1, while "\r" counts as
// one more column.
void Tokenizer::Advance(std::size_t count) {
    for (std::size_t i = 0; i < count && pos_ < text_.size(); ++i) {
        if (text_[pos_] == '\n') {
            ++line_;
            column_ = 1;
        } else {
            ++column_;
        }
        ++pos_;
    }
}

void Tokenizer::SkipBlanksAndComments() {
    for (;;) {
        while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) < 33) Advance(1);
        // A "--" comment runs to the line end; the newline itself is left for the blank loop.
        if (At(pos_) == '-' && At(pos_ + 1) == '-') {
            while (pos_ < text_.size() && text_[pos_] != '\n') Advance(1);
            continue;
        }
        if (At(pos_) == '/' && At(pos_ + 1) == '*') {
            Advance(2);
            while (pos_ < text_.size() && !(text_[pos_] == '*' && At(pos_ + 1) == '/')) Advance(1);
            // An unterminated block comment is reported at the end of the text as a missing "/".
            if (pos_ >= text_.size()) Fail("Missing / in " + statementName_, line_, column_);
            Advance(2);
            continue;
        }
        return;
    }
}

// Records the position of the opening character; EndOffset ends up just past the closing one,
// while Text holds only the contents.
Token Tokenizer::Delimited(char close, TokenKind kind, bool mayCrossLines) {
    Token t;
    t.Kind = kind;
    t.Offset = pos_;
    t.Line = line_;
    t.Column = column_;
    Advance(1);
    // A string takes a doubled quote as one quote; names (bracketed or
    // quoted) take a doubled quote character of either kind as one.
    const bool name = kind != TokenKind::String;
    // With mayCrossLines false (strings and bracketed names), a line break before the close raises
    // "Expected" naming the token after the break, e.g. "Expected ' but instead found FROM".
    for (;;) {
        if (pos_ >= text_.size()) Fail(std::string("Missing ") + close + " in " + statementName_, line_, column_);
        const char c = text_[pos_];
        if (!mayCrossLines && (c == '\n' || c == '\r')) {
            // The delimiter was due before the line end: name what stands there instead.
            Advance(1);
            const Token found = Next();
            Expected(std::string(1, close), found);
        }
        const bool quote = c == '\'' || c == '"';
        // In a string only "''" stands for one quote; in a name both "''" and a doubled double
        // quote do, so [a""b] gives a"b.
        if (quote && (c == close || name) && At(pos_ + 1) == c) {
            t.Text += c;
            Advance(2);
            continue;
        }
        // A doubled "]" is not collapsed: the first "]" ends a bracketed name.
        if (c == close) {
            Advance(1);
            break;
        }
        // A name reaches file names, which end at a zero byte: such a name
        // would stand for another one.
        if (name && c == '\0') Fail("Invalid zero character in name in " + statementName_, line_, column_);
        t.Text += c;
        Advance(1);
    }
    t.EndOffset = pos_;
    return t;
}

// A token already peeked is handed out first, without skipping or rescanning.
Token Tokenizer::Next() {
    if (peeked_) {
        peeked_ = false;
        return std::move(peek_);
    }
    SkipBlanksAndComments();
    Token t;
    t.Offset = pos_;
    t.Line = line_;
    t.Column = column_;
    if (pos_ >= text_.size()) {
        t.Kind = TokenKind::End;
        t.EndOffset = pos_;
        return t;
    }
    const char c = text_[pos_];
    const unsigned char u = static_cast<unsigned char>(c);
    if (IsIdentStart(u)) {
        std::size_t end = pos_ + 1;
        while (end < text_.size() && IsIdentPart(static_cast<unsigned char>(text_[end]))) ++end;
        t.Kind = TokenKind::Identifier;
        t.Text = std::string(text_.substr(pos_, end - pos_));
        Advance(end - pos_);
    } else if (c == '[') {
        return Delimited(']', TokenKind::BracketedIdentifier, false);
    } else if (c == '\'') {
        return Delimited('\'', TokenKind::String, false);
    } else if (c == '"') {
        return Delimited('"', TokenKind::QuotedIdentifier, true);
    } else if (IsDigit(c) || (c == '.' && IsDigit(At(pos_ + 1)))) {
        std::size_t end = pos_;
        bool real = false;
        while (IsDigit(At(end))) ++end;
        if (At(end) == '.') {
            real = true;
            ++end;
            while (IsDigit(At(end))) ++end;
        }
        if ((At(end) == 'E' || At(end) == 'e') &&
            (IsDigit(At(end + 1)) || ((At(end + 1) == '+' || At(end + 1) == '-') && IsDigit(At(end + 2))))) {
            real = true;
            end += (IsDigit(At(end + 1)) ? 1 : 2);
            while (IsDigit(At(end))) ++end;
        }
        t.Kind = real ? TokenKind::Real : TokenKind::Integer;
        t.Text = std::string(text_.substr(pos_, end - pos_));
        Advance(end - pos_);
    } else if (c == '#' && IsDigit(At(pos_ + 1))) {
        std::size_t end = pos_ + 1;
        while (IsDigit(At(end))) ++end;
        t.Kind = TokenKind::Parameter;
        t.Text = std::string(text_.substr(pos_, end - pos_));
        Advance(end - pos_);
    } else {
        // Every other character is its own symbol, so "<=" comes out as two tokens.
        t.Kind = TokenKind::Symbol;
        t.Text = std::string(1, c);
        Advance(1);
    }
    t.EndOffset = pos_;
    return t;
}

// The returned reference stays valid only until the next Next or Take moves the token out.
const Token& Tokenizer::Peek() {
    if (!peeked_) {
        peek_ = Next();
        peeked_ = true;
    }
    return peek_;
}

Token Tokenizer::Take() { return Next(); }

}  // namespace db::sql
