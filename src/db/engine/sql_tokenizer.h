// Splits an SQL text into tokens, counting lines and columns for messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace db::sql {

enum class TokenKind {
    Identifier,
    BracketedIdentifier,
    String,
    QuotedIdentifier,
    Integer,
    Real,
    Parameter,
    Symbol,
    End,
};

struct Token {
    TokenKind Kind = TokenKind::End;
    std::string Text;        // as handed out: quotes and brackets removed
    std::size_t Offset = 0;  // where the token starts in the text
    std::size_t EndOffset = 0;
    int Line = 1;
    int Column = 1;

    bool IsName() const {
        return Kind == TokenKind::Identifier || Kind == TokenKind::BracketedIdentifier ||
               Kind == TokenKind::QuotedIdentifier;
    }
    // Keywords are plain identifiers, matched ignoring case.
    bool IsKeyword(std::string_view keyword) const;
    bool IsSymbol(char c) const { return Kind == TokenKind::Symbol && Text.size() == 1 && Text[0] == c; }
    // The token as messages show it.
    std::string Display() const;
};

class Tokenizer {
public:
    // line and column give the position of the text's first character.
    Tokenizer(std::string_view text, std::size_t offset = 0, int line = 1, int column = 1);

    // The statement name used in messages ("SELECT SQL statement").
    void SetStatementName(std::string name) { statementName_ = std::move(name); }
    const std::string& StatementName() const { return statementName_; }

    // The next token; malformed text raises engine error 11949.
    Token Next();
    const Token& Peek();
    Token Take();

    // Raise 11949 "Expected <what> but instead found <token> in <statement>",
    // or "Missing <what> in <statement>" when the token is the end of the text.
    [[noreturn]] void Expected(const std::string& what, const Token& found) const;
    [[noreturn]] void Fail(const std::string& message, int line, int column) const;

private:
    char At(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }
    void Advance(std::size_t count);
    void SkipBlanksAndComments();
    Token Delimited(char close, TokenKind kind, bool mayCrossLines);

    std::string_view text_;
    std::size_t pos_;
    int line_;
    int column_;
    std::string statementName_ = "SQL statement";
    bool peeked_ = false;
    Token peek_;
};

}  // namespace db::sql
