/*
 * Turns the text of one SQL statement into a ParsedStatement. ParseStatement takes the first
 * token, Recognise picks the statement kind from one or two keywords, and only a SELECT is then
 * walked by SelectParser, which fills the select list, INTO target and FROM tables of the same
 * ParsedStatement while the shared Tokenizer moves through the text. Other kinds are skipped token
 * by token up to a ";" outside parentheses, and EndOffset tells the caller where the next
 * statement begins. Syntax faults come from the Tokenizer with a line and column; a recognised
 * clause that is not executed raises an execution error instead. ParameterNames and
 * OnlyBlanksRemain each run their own Tokenizer over a text.
 */
#include "db/engine/sql_statement.h"

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "base/paths.h"
#include "base/text.h"
#include "db/engine/engine_error.h"

namespace db::sql {
namespace {

// Shown as the "Expected" part when the first token starts no known statement; it lists each first
// keyword Recognise accepts.
const char* const kStatementList =
    "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, EXPORT, IMPORT, "
    "VERIFY, REPAIR, UPGRADE, START, ROLLBACK, or COMMIT";

// Names that end a table reference instead of being its correlation name.
const std::initializer_list<const char*> kAfterTableKeywords = {
    "EXCLUSIVE", "LEFT", "RIGHT", "INNER", "JOIN", "WHERE", "ORDER", "GROUP", "HAVING", "TOP", "RANGE",
    "ENCRYPTED", "LOCALE", "NOJOINOPTIMIZE", "UNION", "INTERSECT", "EXCEPT"};

// Clauses the engine recognises after FROM but does not execute.
const std::initializer_list<const char*> kUnsupportedClauses = {
    "LEFT", "RIGHT", "INNER", "JOIN", "WHERE", "GROUP", "HAVING", "ORDER", "TOP", "RANGE", "UNION",
    "INTERSECT", "EXCEPT", "ENCRYPTED", "LOCALE", "NOJOINOPTIMIZE", "JOINOPTIMIZECOSTS"};

// Parameters are listed once, names compared ignoring case.
void AddDistinct(std::vector<std::string>& names, const std::string& name) {
    // A linear scan keeps the first spelling seen, so ":Id" then ":ID" leaves only "Id".
    for (const std::string& known : names)
        if (base::SameText(known, name)) return;
    names.push_back(name);
}

// ":" written directly before a name marks a named parameter.
bool IsParameterMarker(const Token& colon, const Token& next) {
    // The offset test requires that nothing, not even a blank or comment, stands between the colon
    // and the name, so ": name" is not a marker.
    return colon.IsSymbol(':') && next.IsName() && next.Offset == colon.EndOffset;
}

// Keywords only match plain identifiers, so a bracketed or quoted name never ends a clause here.
bool IsOneOf(const Token& t, std::initializer_list<const char*> keywords) {
    for (const char* k : keywords)
        if (t.IsKeyword(k)) return true;
    return false;
}

// Parses what follows the SELECT keyword and writes straight into the caller's ParsedStatement; it
// keeps references to the tokenizer, statement, text and extension, so none of them may go away
// while it runs.
class SelectParser {
public:
    SelectParser(Tokenizer& tokens, ParsedStatement& statement, const std::string& text,
                 const std::string& dataExtension)
        : tokens_(tokens), s_(statement), text_(text), dataExtension_(dataExtension) {}

    // parenthesised is true when the statement began with "("; the matching ")" is then required
    // right after the last table reference, before ParseStatement checks for the end.
    void Parse(bool parenthesised) {
        // ALL is taken and dropped; "ALL DISTINCT" is accepted in that order, but "DISTINCT ALL"
        // leaves ALL to be read as a column name.
        if (tokens_.Peek().IsKeyword("ALL")) tokens_.Take();
        if (tokens_.Peek().IsKeyword("DISTINCT")) {
            tokens_.Take();
            s_.Distinct = true;
        }
        SelectList();
        if (tokens_.Peek().IsKeyword("INTO")) {
            tokens_.Take();
            const Token into = tokens_.Take();
            if (!into.IsName()) tokens_.Expected("table name", into);
            s_.IntoTable = into.Text;
        }
        // FROM is mandatory; for "SELECT a" the end token makes Expected report "Missing FROM in
        // SELECT SQL statement".
        const Token from = tokens_.Take();
        if (!from.IsKeyword("FROM")) tokens_.Expected("FROM", from);
        // The comma is taken inside the condition only when present, so "FROM a, b, c" gives three
        // tables and the loop stops at the first token that is not a comma.
        do {
            SourceTableReference();
        } while (tokens_.Peek().IsSymbol(',') && (tokens_.Take(), true));

        const Token& next = tokens_.Peek();
        // These clauses raise the execution error carrying only a message; any other token left
        // here falls through to the end-of-statement check in ParseStatement.
        if (IsOneOf(next, kUnsupportedClauses)) {
            EngineErrorContext context;
            context.Message = base::UpperCase(next.Text) + " is not supported in " + s_.StatementName;
            throw ETabulaEngineError(TABULA_SQLEXEC, context);
        }
        if (parenthesised) {
            const Token close = tokens_.Take();
            if (!close.IsSymbol(')')) tokens_.Expected(")", close);
        }
    }

private:
    // "*" is accepted only as the whole list: in "SELECT *, a" the "," is then met where FROM is
    // expected.
    void SelectList() {
        const Token& first = tokens_.Peek();
        if (first.IsSymbol('*')) {
            tokens_.Take();
            s_.SelectAll = true;
            return;
        }
        for (;;) {
            ResultColumn column = Expression();
            const Token& after = tokens_.Peek();
            // Without AS, any following name except INTO or FROM is an alias, e.g. "SELECT a b
            // FROM t" names column a "b".
            if (after.IsKeyword("AS")) {
                tokens_.Take();
                const Token alias = tokens_.Take();
                if (!alias.IsName()) tokens_.Expected("column name", alias);
                column.Alias = alias.Text;
            } else if (after.IsName() && !after.IsKeyword("INTO") && !after.IsKeyword("FROM")) {
                column.Alias = tokens_.Take().Text;
            }
            // Name falls back from the alias to the source text of a literal or parameter, else to
            // the bare column: "t.a" gives "a", "42" gives "42", ":p" gives ":p".
            column.Name = !column.Alias.empty() ? column.Alias : column.Computed ? column.Origin : column.Column;
            s_.Columns.push_back(std::move(column));
            if (!tokens_.Peek().IsSymbol(',')) return;
            tokens_.Take();
        }
    }

    // Accepts exactly one of three shapes: a column reference with an optional qualifier, a
    // parameter marker, or a string, integer or real literal; Origin is the text span from the
    // first to the last token used.
    ResultColumn Expression() {
        const Token first = tokens_.Take();
        ResultColumn c;
        c.Line = first.Line;
        c.Col = first.Column;
        // Excluding FROM and INTO makes "SELECT FROM t" report a missing expression instead of
        // taking FROM as a column.
        if (first.IsName() && !first.IsKeyword("FROM") && !first.IsKeyword("INTO")) {
            std::size_t end = first.EndOffset;
            if (tokens_.Peek().IsSymbol('.')) {
                tokens_.Take();
                const Token column = tokens_.Take();
                if (!column.IsName()) tokens_.Expected("column name", column);
                c.Qualifier = first.Text;
                c.Column = column.Text;
                end = column.EndOffset;
            } else {
                c.Column = first.Text;
            }
            // The span includes whatever lies between the tokens, so "t . a" keeps its blanks in
            // Origin.
            c.Origin = text_.substr(first.Offset, end - first.Offset);
            return c;
        }
        // A ":" not followed directly by a name matches neither test and ends in the "expected
        // expression" error below.
        if (IsParameterMarker(first, tokens_.Peek()) || first.Kind == TokenKind::Parameter) {
            std::size_t end = first.EndOffset;
            if (first.Kind == TokenKind::Parameter) {
                // "#12" gives 12; a number beyond the int64 range or above INT32_MAX leaves
                // ParamNumber 0, while Parameters still lists the marker text.
                const std::optional<std::int64_t> n = base::TryStrToInt64(first.Text.substr(1));
                c.ParamNumber = n && *n <= INT32_MAX ? static_cast<int>(*n) : 0;
                AddDistinct(s_.Parameters, first.Text);
            } else {
                // The name token is taken here so the colon and name become one column; Parameters
                // stores the name without its colon.
                const Token name = tokens_.Take();
                c.ParamName = name.Text;
                end = name.EndOffset;
                AddDistinct(s_.Parameters, name.Text);
            }
            c.Computed = true;
            c.IsParameter = true;
            c.Origin = text_.substr(first.Offset, end - first.Offset);
            return c;
        }
        // Only single-quoted text is a string literal; double-quoted text is a name and was
        // handled as a column above.
        if (first.Kind == TokenKind::String || first.Kind == TokenKind::Integer || first.Kind == TokenKind::Real) {
            c.Computed = true;
            c.Literal = first;
            c.Origin = text_.substr(first.Offset, first.EndOffset - first.Offset);
            return c;
        }
        tokens_.Expected("expression", first);
    }

    // Reads one FROM entry: a table name with an optional single directory part, then an optional
    // correlation name and EXCLUSIVE.
    void SourceTableReference() {
        const Token name = tokens_.Take();
        if (!name.IsName()) tokens_.Expected("table name", name);
        SourceTable table;
        // Position counts the tables already parsed, so the first entry gets 1.
        table.Position = static_cast<int>(s_.Tables.size()) + 1;
        table.Line = name.Line;
        table.Column = name.Column;
        std::string written = name.Text;
        // Only one separator and one further name are joined here, giving "dir" + delimiter +
        // "table".
        if (tokens_.Peek().IsSymbol('\\') || tokens_.Peek().IsSymbol('/')) {
            tokens_.Take();
            const Token second = tokens_.Take();
            if (!second.IsName()) tokens_.Expected("table name", second);
            written += base::PathDelim;
            written += second.Text;
        }
        table.TableName = base::NormalizePathDelimiters(written);
        const std::string path = base::ExtractFilePath(table.TableName);
        // A second character ":" marks a drive; with a drive but no path, as in "C:tbl", Directory
        // becomes the two characters "C:"; with neither, Directory stays empty.
        const bool hasDrive = table.TableName.size() > 1 && table.TableName[1] == ':';
        if (!path.empty() || hasDrive)
            table.Directory = base::ExcludeTrailingPathDelimiter(path.empty() ? table.TableName.substr(0, 2) : path);

        // Kept so a duplicate name is reported where the correlation name, or the table name
        // standing for it, was written.
        Token correlation;
        const Token& next = tokens_.Peek();
        if (next.IsKeyword("AS")) {
            tokens_.Take();
            correlation = tokens_.Take();
            if (!correlation.IsName()) tokens_.Expected("table correlation name", correlation);
            table.CorrelationName = correlation.Text;
        } else if (next.IsName() && !IsOneOf(next, kAfterTableKeywords)) {
            correlation = tokens_.Take();
            table.CorrelationName = correlation.Text;
        } else {
            // The default correlation name is the file name with the data extension removed
            // ignoring case, e.g. "data\Orders.DAT" with ".dat" gives "Orders"; another extension
            // stays part of it, and the two drive characters are cut when no path was given.
            correlation = name;
            std::string file = base::ExtractFileName(table.TableName);
            if (hasDrive && path.empty()) file = file.substr(2);
            const std::string ext = base::ExtractFileExt(file);
            if (!ext.empty() && base::SameText(ext, dataExtension_)) file.resize(file.size() - ext.size());
            table.CorrelationName = file;
        }
        if (tokens_.Peek().IsKeyword("EXCLUSIVE")) {
            tokens_.Take();
            table.Exclusive = true;
        }
        // Correlation names compare ignoring case, so "FROM a, A" fails even when the tables
        // differ in directory.
        for (const SourceTable& other : s_.Tables)
            if (base::SameText(other.CorrelationName, table.CorrelationName))
                tokens_.Fail("Duplicate table or table correlation name " + table.CorrelationName,
                             correlation.Line, correlation.Column);
        s_.Tables.push_back(std::move(table));
    }

    Tokenizer& tokens_;
    ParsedStatement& s_;
    const std::string& text_;
    const std::string& dataExtension_;
};

// The kind of statement that begins with the keyword first, and the second
// keyword it needs, if any.
StatementKind Recognise(Tokenizer& tokens, const Token& first) {
    // Kinds fixed by their first keyword alone; for these the next token is not even peeked.
    struct Simple { const char* keyword; StatementKind kind; };
    static const Simple simple[] = {
        {"SELECT", StatementKind::Select},     {"INSERT", StatementKind::Insert},
        {"UPDATE", StatementKind::Update},     {"DELETE", StatementKind::Delete},
        {"ALTER", StatementKind::Alter},       {"EMPTY", StatementKind::Empty},
        {"OPTIMIZE", StatementKind::Optimize}, {"IMPORT", StatementKind::Import},
        {"VERIFY", StatementKind::Verify},     {"REPAIR", StatementKind::Repair},
        {"RENAME", StatementKind::Rename},     {"ROLLBACK", StatementKind::Rollback},
        {"COMMIT", StatementKind::Commit},
    };
    for (const auto& s : simple)
        if (first.IsKeyword(s.keyword)) return s.kind;

    // The second keyword is only peeked, never taken, so ParseStatement's skip loop consumes it
    // with the rest of the statement.
    const Token& second = tokens.Peek();
    if (first.IsKeyword("CREATE")) {
        if (second.IsKeyword("TABLE")) return StatementKind::CreateTable;
        if (second.IsKeyword("INDEX") || second.IsKeyword("UNIQUE") || second.IsKeyword("NOCASE"))
            return StatementKind::CreateIndex;
        tokens.Expected("TABLE, INDEX, UNIQUE, or NOCASE", second);
    }
    if (first.IsKeyword("EXPORT") || first.IsKeyword("UPGRADE")) {
        if (!second.IsKeyword("TABLE")) tokens.Expected("TABLE", second);
        return first.IsKeyword("EXPORT") ? StatementKind::Export : StatementKind::Upgrade;
    }
    if (first.IsKeyword("DROP")) {
        if (second.IsKeyword("TABLE")) return StatementKind::DropTable;
        if (second.IsKeyword("INDEX")) return StatementKind::DropIndex;
        tokens.Expected("TABLE or INDEX", second);
    }
    if (first.IsKeyword("START")) {
        if (!second.IsKeyword("TRANSACTION")) tokens.Expected("TRANSACTION", second);
        return StatementKind::StartTransaction;
    }
    // Reached by any first token not handled above, including the end of an empty text, which
    // yields "Missing SELECT, ... in SQL statement".
    tokens.Expected(kStatementList, first);
}

}  // namespace

// The statement name is set before Recognise, so even its errors read e.g. "DELETE SQL statement";
// an empty text leaves just "SQL statement".
ParsedStatement ParseStatement(const std::string& text, std::size_t offset, int line, int column,
                               const std::string& dataExtension) {
    Tokenizer tokens(text, offset, line, column);
    ParsedStatement s;
    Token first = tokens.Take();
    const std::size_t start = first.Offset;
    bool parenthesised = false;
    // A leading "(" is only allowed before SELECT, and start stays at the "(" so Text includes it.
    if (first.IsSymbol('(')) {
        tokens.SetStatementName("SELECT SQL statement");
        parenthesised = true;
        first = tokens.Take();
        if (!first.IsKeyword("SELECT")) tokens.Expected("SELECT", first);
    }
    tokens.SetStatementName((first.Kind == TokenKind::End ? std::string() : base::UpperCase(first.Text) + " ") +
                            "SQL statement");
    s.StatementName = tokens.StatementName();
    s.Kind = Recognise(tokens, first);

    // After the SELECT grammar only ";" or the end of text may follow; Text stops before the
    // terminator, EndOffset lies past it, and EndColumn is one past the ";" or the end position
    // itself.
    if (s.Kind == StatementKind::Select) {
        SelectParser(tokens, s, text, dataExtension).Parse(parenthesised);
        const Token end = tokens.Take();
        if (end.Kind != TokenKind::End && !end.IsSymbol(';')) tokens.Expected("end of statement", end);
        s.Text = text.substr(start, end.Offset - start);
        s.EndOffset = end.EndOffset;
        s.EndLine = end.Line;
        s.EndColumn = end.Column + (end.Kind == TokenKind::End ? 0 : 1);
        return s;
    }

    // Other statements run to the first ";" outside parentheses.
    int depth = 0;
    // A stray ")" makes depth negative, and the test "depth <= 0" still lets the next ";" end the
    // statement.
    for (;;) {
        const Token t = tokens.Take();
        if (t.IsSymbol('(')) ++depth;
        if (t.IsSymbol(')')) --depth;
        if (t.Kind == TokenKind::End || (t.IsSymbol(';') && depth <= 0)) {
            s.Text = text.substr(start, t.Offset - start);
            s.EndOffset = t.EndOffset;
            s.EndLine = t.Line;
            s.EndColumn = t.Column + (t.Kind == TokenKind::End ? 0 : 1);
            return s;
        }
    }
}

// Only ":NAME" markers are collected here; "#n" tokens are skipped, unlike in
// ParsedStatement::Parameters. Strings, quoted names and comments are single tokens or skipped, so
// markers inside them are never seen.
std::vector<std::string> ParameterNames(const std::string& text) {
    std::vector<std::string> names;
    Tokenizer tokens(text);
    try {
        for (Token t = tokens.Take(); t.Kind != TokenKind::End; t = tokens.Take()) {
            if (!IsParameterMarker(t, tokens.Peek())) continue;
            // Takes the name token that IsParameterMarker looked at through Peek.
            AddDistinct(names, tokens.Take().Text);
        }
    } catch (const ETabulaEngineError&) {
        // The rest of the text is not SQL yet; what was found stands.
    }
    return names;
}

// No error is caught here, so an unterminated comment, string or name after offset raises the
// engine error instead of returning.
bool OnlyBlanksRemain(const std::string& text, std::size_t offset) {
    Tokenizer tokens(text, offset);
    for (;;) {
        const Token t = tokens.Take();
        if (t.Kind == TokenKind::End) return true;
        if (!t.IsSymbol(';')) return false;
    }
}

}  // namespace db::sql
