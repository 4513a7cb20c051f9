/*
 * Runs one tabula-table command. Parse turns the arguments into a Command, and RunTableCommand
 * opens a storage session, adding the password first when one was given, and hands the Command to
 * the verb's function. Create, Insert and Delete reach the table through the data directory, with
 * Insert and Delete holding it in an OpenTable for the command's length. Dump reads through a
 * cursor, and verify and repair leave the work to db::VerifyTable. Usage mistakes travel as
 * UsageError and end in exit 2 with the usage text; engine errors arrive as base::Exception and
 * end in 1.
 */
#include "table_command.h"

#include <optional>

#include "base/exception.h"
#include "base/text.h"
#include "db/engine/data_directory.h"
#include "db/engine/field_text.h"
#include "db/engine/storage_session.h"
#include "db/engine/table_cursor.h"
#include "db/engine/table_verify.h"

namespace tabula_table {
namespace {

constexpr const char* kUsage =
    "usage: tabula-table create DIR TABLE --field NAME:TYPE[:SIZE[:DECIMALS]]... [--password P]\n"
    "       tabula-table insert DIR TABLE [--password P] VALUE|VALUE...\n"
    "       tabula-table delete DIR TABLE RECNO [--password P]\n"
    "       tabula-table dump DIR TABLE [--password P]\n"
    "       tabula-table verify DIR TABLE [--password P]\n"
    "       tabula-table repair DIR TABLE [--password P]\n"
    "An empty VALUE is null. verify and repair print each problem and exit 1 when there was one.\n";

// Thrown for a bad command line; an empty message prints only the usage text, as when fewer than
// three arguments are given.
struct UsageError {
    std::string message;
};

struct Command {
    std::string verb, directory, table, password;
    bool hasPassword = false;
    std::vector<std::string> fields;  // --field options
    std::vector<std::string> rest;    // positional arguments after DIR TABLE
};

// Options may stand anywhere after DIR TABLE, and the token after --password or --field is always
// taken as its value, even when it starts with "--". A repeated --password keeps the last one;
// every --field is kept in order.
Command Parse(const std::vector<std::string>& args) {
    if (args.size() < 3) throw UsageError{""};
    Command c;
    c.verb = args[0];
    c.directory = args[1];
    c.table = args[2];
    for (std::size_t i = 3; i < args.size(); ++i) {
        if (args[i] == "--password" || args[i] == "--field") {
            if (i + 1 >= args.size()) throw UsageError{args[i] + " needs a value"};
            if (args[i] == "--password") {
                c.password = args[++i];
                c.hasPassword = true;
            } else {
                c.fields.push_back(args[++i]);
            }
        } else {
            c.rest.push_back(args[i]);
        }
    }
    return c;
}

// Keeps empty parts, so "a||b" gives a, an empty part and b, and an empty text gives one empty
// part; Insert relies on this to turn an empty value into a null.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// Text that is not a number, or is negative, is a usage error (exit 2); zero passes.
int NumberArgument(const std::string& text, const std::string& what) {
    const auto v = base::TryStrToInt(text);
    if (!v || *v < 0) throw UsageError{"invalid " + what + " '" + text + "'"};
    return *v;
}

// NAME:TYPE, then optionally the size and the decimals: "NAME:TYPE:10:2" sets size 10 and decimals
// 2. A single part, or more than four, is rejected.
db::TFieldDefinition FieldFromOption(const std::string& option) {
    const std::vector<std::string> parts = Split(option, ':');
    if (parts.size() < 2 || parts.size() > 4) throw UsageError{"invalid field '" + option + "'"};
    db::TFieldDefinition f;
    f.SetName(parts[0]);
    std::uint8_t type = 0, subtype = 0;
    if (!db::FieldTypeFromName(parts[1], type, subtype)) throw UsageError{"unknown field type '" + parts[1] + "'"};
    f.SetType(type);
    f.SetSubtype(subtype);
    if (parts.size() >= 3) f.SetDeclaredSize(NumberArgument(parts[2], "field size"));
    if (parts.size() >= 4) f.SetDeclaredDecimals(NumberArgument(parts[3], "field decimals"));
    return f;
}

// The command's table, open for writing until the command ends.
struct OpenTable {
    // Both members are references handed out by the session and the directory. The destructor
    // closes the table, and copying is deleted so the table is never closed twice.
    OpenTable(db::TStorageSession& session, const Command& c)
        : directory(session.OpenDirectory("", c.directory)), table(directory.OpenTable(c.table, false)) {}
    ~OpenTable() { directory.CloseTable(table); }
    OpenTable(const OpenTable&) = delete;
    OpenTable& operator=(const OpenTable&) = delete;
    db::TDataDirectory& directory;
    db::TDataTable& table;
};

int Create(db::TStorageSession& session, const Command& c) {
    if (c.fields.empty() || !c.rest.empty()) throw UsageError{"create needs --field and nothing else"};
    std::vector<db::TFieldDefinition> fields;
    for (const std::string& option : c.fields) fields.push_back(FieldFromOption(option));
    db::TableCreateParams params;
    // The table is encrypted exactly when --password was given; RunTableCommand has already added
    // the same password to the session.
    params.Encrypted = c.hasPassword;
    params.Password = c.password;
    session.OpenDirectory("", c.directory).CreateTable(c.table, std::move(fields), params);
    return 0;
}

int Insert(db::TStorageSession& session, const Command& c, std::ostream& err) {
    std::vector<std::string> texts;
    // Each argument may hold several values split on '|', so the arguments "a|b" and "c" give the
    // three values a, b and c.
    for (const std::string& arg : c.rest)
        for (std::string& piece : Split(arg, '|')) texts.push_back(std::move(piece));
    OpenTable open(session, c);
    db::TDataTable& table = open.table;
    const db::FieldList& fields = table.Data().Fields();
    // Fewer values than fields is allowed; the fields after the last value stay null.
    if (texts.size() > fields.size()) {
        err << "Too many values: the table has " << fields.size() << " fields\n";
        return 1;
    }
    std::vector<std::optional<std::string>> values(fields.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].empty()) continue;  // an empty value is null
        // A value the field cannot take is reported on err and ends the command with exit 1,
        // before anything is inserted.
        values[i] = db::FieldValueFromText(fields[i], texts[i]);
        if (!values[i]) {
            err << "Invalid value '" << texts[i] << "' for the field '" << fields[i].Name() << "'\n";
            return 1;
        }
    }
    table.InsertRecord(values);
    return 0;
}

int Delete(db::TStorageSession& session, const Command& c) {
    if (c.rest.size() != 1) throw UsageError{"delete needs one record number"};
    // A negative or non-numeric record number is a usage error, and it is checked before the table
    // is opened.
    const int number = NumberArgument(c.rest[0], "record number");
    OpenTable open(session, c);
    open.table.DeleteRecord(number);
    return 0;
}

int Dump(db::TStorageSession& session, const Command& c, std::ostream& out) {
    db::TTableCursor cursor(session, "", c.directory, c.table);
    cursor.First();
    // Each record becomes one line of tab-separated values. A null field leaves its place empty,
    // matching the way Insert reads an empty value as null.
    while (cursor.Next()) {
        std::string line;
        const db::FieldList& fields = cursor.Fields();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i) line += '\t';
            if (const auto value = db::GetField(fields[i], cursor.Record()))
                line += db::FieldValueToText(fields[i], *value);
        }
        out << line << '\n';
    }
    return 0;
}

int Verify(db::TStorageSession& session, const Command& c, bool repair, std::ostream& out) {
    // verify and repair differ only in the flag passed to db::VerifyTable. Each message becomes
    // one line on out, and a result that is not clean gives exit 1.
    const bool clean = db::VerifyTable(session, c.directory, c.table, repair,
                                       [&](const std::string& message) { out << message << '\n'; });
    return clean ? 0 : 1;
}

}  // namespace

int RunTableCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        const Command c = Parse(args);
        // The session has default settings and outlives the OpenTable and the cursor that the verb
        // functions close before returning.
        db::TStorageSession session(db::EngineSettings{}, db::SessionSettings{});
        if (c.hasPassword) session.AddPassword(c.password);
        if (c.verb == "create") return Create(session, c);
        if (c.verb == "insert") return Insert(session, c, err);
        if (c.verb == "delete") return Delete(session, c);
        if (c.verb == "dump") return Dump(session, c, out);
        if (c.verb == "verify") return Verify(session, c, false, out);
        if (c.verb == "repair") return Verify(session, c, true, out);
        throw UsageError{"unknown command '" + c.verb + "'"};
    } catch (const UsageError& e) {
        if (!e.message.empty()) err << e.message << '\n';
        err << kUsage;
        return 2;
    } catch (const base::Exception& e) {
        err << e.Message() << '\n';
        return 1;
    }
}

}  // namespace tabula_table
