// Statement recognition and the SELECT grammar: an SQL text becomes a
// parsed statement, or engine error 11949 with the position of the fault.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "db/engine/sql_tokenizer.h"

namespace db::sql {

enum class StatementKind {
    Select,
    Insert, Update, Delete,
    CreateTable, CreateIndex,
    Alter, Empty, Optimize, Import, Verify, Repair, Rename,
    Export, Upgrade,
    DropTable, DropIndex,
    StartTransaction, Rollback, Commit,
};

// One entry of the select list.
struct ResultColumn {
    std::string Qualifier;  // correlation name before ".", empty when none
    std::string Column;     // the referenced column as written; empty when computed
    std::string Alias;
    std::string Name;       // the result column's name
    std::string Origin;     // the source text of the expression
    bool Computed = false;  // a literal or a parameter rather than a column reference
    Token Literal;          // the literal of a computed column
    // A parameter marker: ":NAME" gives the name (bound by name), "#n" the
    // number (bound to the n-th value given; 0 when n is out of range).
    bool IsParameter = false;
    std::string ParamName;
    int ParamNumber = 0;
    int Line = 1, Col = 1;  // where the expression was written
};

struct SourceTable {
    int Position = 0;  // 1-based place in FROM
    int Line = 1, Column = 1;
    std::string TableName;        // as written, "/" turned into the platform's delimiter
    std::string Directory;        // the path part, without trailing delimiter; empty: the database's
    std::string CorrelationName;
    bool Exclusive = false;
};

struct ParsedStatement {
    StatementKind Kind = StatementKind::Select;
    std::string StatementName;  // "SELECT SQL statement"
    std::string Text;           // the statement's own text
    std::size_t EndOffset = 0;  // where the next statement of the text begins
    int EndLine = 1, EndColumn = 1;

    // SELECT only.
    bool Distinct = false;
    bool SelectAll = false;  // the select list is the single item "*"
    std::vector<ResultColumn> Columns;
    std::string IntoTable;
    std::vector<SourceTable> Tables;
    // The statement's distinct parameters in order of appearance: named
    // ones as NAME (compared ignoring case), numbered ones as "#n".
    std::vector<std::string> Parameters;
};

// Parses the statement that begins at offset (at the given line and column)
// of text. dataExtension is the table data file extension (".dat"), which a
// default correlation name leaves out. Only SELECT is parsed in full; the
// other statement kinds are recognised and skipped up to their end.
ParsedStatement ParseStatement(const std::string& text, std::size_t offset = 0, int line = 1,
                               int column = 1, const std::string& dataExtension = ".dat");

// The distinct names of the ":NAME" parameter markers of a whole SQL text, in
// order of appearance, compared ignoring case. Markers inside strings,
// quoted names and comments do not count; scanning stops quietly where the
// text cannot be tokenized (it may be half written).
std::vector<std::string> ParameterNames(const std::string& text);

// True when text holds nothing but blanks, comments and ";" from offset on.
bool OnlyBlanksRemain(const std::string& text, std::size_t offset);

}  // namespace db::sql
