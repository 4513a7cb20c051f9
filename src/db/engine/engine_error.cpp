/*
 * Maps engine error codes to their constant names and message texts, and builds the exception
 * raised for a code. A table sorted by code pairs each code with a name, a printf-style template
 * and a string of letters naming which context fields fill the placeholders. Find binary-searches
 * that table, Argument picks one context field for one letter, and EngineErrorText formats the
 * template with up to three such values. The exception's constructor puts that text into its
 * message, then moves the context's strings into its own members.
 */
#include "db/engine/engine_error.h"

#include <algorithm>
#include <iterator>

#include "base/format.h"

namespace db {
namespace {

// args names the context field of each placeholder, in order:
// S server, U user, D database, T table, F field, I index, M message,
// P procedure, V event, L line, C column, E operating-system error.
struct ErrorEntry {
    // Key of the table; Find depends on the entries being in strictly ascending code order.
    std::uint16_t code;
    // Constant name returned by EngineErrorName; empty for the procedure and event codes 11299 to
    // 11307, so those codes have text but no name.
    const char* name;
    // Template with one placeholder per letter in args, in the same order: %s for text fields and
    // %u for the numeric ones (L, C, E); a mismatch between placeholders and letters would
    // misformat the message.
    const char* text;
    // One letter per placeholder, read left to right, e.g. "FT" for 8711 supplies the field name
    // first and the table name second, and "ET" for 11047 supplies the system error number before
    // the table; an empty string means the text has no placeholders.
    const char* args;
};

// Must stay sorted by code with no duplicate codes: lower_bound in Find assumes this, and an entry
// placed out of order or repeated can be missed by the search even though it is present.
constexpr ErrorEntry kErrors[] = {
    {8705, "TABULA_BOF", "Beginning of the table '%s' unexpectedly encountered", "T"},
    {8706, "TABULA_EOF", "End of the table '%s' unexpectedly encountered", "T"},
    {8708, "TABULA_KEYORRECDELETED", "Record has been changed or deleted by another user, session, or table cursor in the table '%s'", "T"},
    {8709, "TABULA_NOCURRREC", "There is no current record in the table '%s'", "T"},
    {8710, "TABULA_RECNOTFOUND", "Record not found in the table '%s'", "T"},
    {8711, "TABULA_ENDOFBLOB", "End of BLOB field '%s' unexpectedly encountered in the table '%s'", "FT"},
    {8961, "TABULA_HEADERCORRUPT", "Header information corrupt in the table '%s'", "T"},
    {8962, "TABULA_FILECORRUPT", "Data record buffers corrupt in the table '%s'", "T"},
    {8963, "TABULA_MEMOCORRUPT", "BLOB block buffers corrupt in the table '%s'", "T"},
    {8965, "TABULA_INDEXCORRUPT", "Index page buffers corrupt in the table '%s'", "T"},
    {9217, "TABULA_READERR", "Error reading from the table or backup file '%s'", "T"},
    {9218, "TABULA_WRITEERR", "Error writing to the table or backup file '%s'", "T"},
    {9477, "TABULA_RECTOOBIG", "The record size of the table '%s' is too large", "T"},
    {9479, "TABULA_TABLEFULL", "The table '%s' is full and cannot contain any more data", "T"},
    {9480, "TABULA_DATABASEFULL", "The database '%s' is full and cannot contain any more tables", "D"},
    {9482, "TABULA_INTERNALLIMIT", "An internal limit was exceeded in the table '%s'", "T"},
    {9487, "TABULA_INDEXLIMIT", "The maximum number of indexes has been reached in the table '%s'", "T"},
    {9492, "TABULA_FLDLIMIT", "The maximum number of fields has been reached in the table '%s'", "T"},
    {9494, "TABULA_OPENBLOBLIMIT", "Too many BLOB fields are open in the table '%s'", "T"},
    {9498, "TABULA_BLOBLIMIT", "The BLOB field '%s' is too large in the table '%s'", "FT"},
    {9729, "TABULA_KEYVIOL", "Duplicate key found in the index '%s' of the table '%s'", "IT"},
    {9730, "TABULA_MINVALERR", "The value of the field '%s' is below the minimum allowed in the table '%s'", "FT"},
    {9731, "TABULA_MAXVALERR", "The value of the field '%s' is above the maximum allowed in the table '%s'", "FT"},
    {9732, "TABULA_REQDERR", "A value is required for the field '%s' in the table '%s'", "FT"},
    {9985, "TABULA_OUTOFRANGE", "A value is out of range in the table '%s'", "T"},
    {9993, "TABULA_PRIMARYKEYREDEFINE", "The primary key cannot be redefined in the table '%s'", "T"},
    {9998, "TABULA_INVALIDBLOBOFFSET", "Invalid offset into the BLOB field '%s' in the table '%s'", "FT"},
    {10000, "TABULA_INVALIDFLDTYPE", "Invalid field definition for the field '%s' in the table '%s'", "FT"},
    {10006, "TABULA_INVALIDVCHKSTRUCT", "Invalid validity check definition for the field '%s' in the table '%s'", "FT"},
    {10010, "TABULA_INDEXNAMEREQUIRED", "An index name is required for the index in the table '%s'", "T"},
    {10015, "TABULA_INVALIDPASSWORD", "Password provided for the table '%s' is invalid", "T"},
    {10022, "TABULA_INVALIDINDEXNAME", "Invalid index name '%s' for the table '%s'", "IT"},
    {10023, "TABULA_INVALIDIDXDESC", "Invalid index definition for the index '%s' in the table '%s'", "IT"},
    {10026, "TABULA_INVALIDKEY", "Invalid key for the index '%s' in the table '%s'", "IT"},
    {10027, "TABULA_INDEXEXISTS", "The index '%s' already exists in the table '%s'", "IT"},
    {10029, "TABULA_INVALIDBLOBLEN", "Invalid length for the BLOB field '%s' in the table '%s'", "FT"},
    {10030, "TABULA_INVALIDBLOBHANDLE", "Invalid handle for the BLOB field '%s' in the table '%s'", "FT"},
    {10031, "TABULA_TABLEOPEN", "The table '%s' is already open", "T"},
    {10038, "TABULA_INVALIDFIELDNAME", "Invalid field name '%s' in the table '%s'", "FT"},
    {10050, "TABULA_NOSUCHFILTER", "The filter does not exist for the table '%s'", "T"},
    {10051, "TABULA_INVALIDFILTER", "Invalid filter expression for the table '%s'", "T"},
    {10221, "TABULA_LOCKREADLOCK", "Cannot read lock the lock file for the database '%s'", "D"},
    {10222, "TABULA_LOCKREADUNLOCK", "Cannot read unlock the lock file for the database '%s'", "D"},
    {10223, "TABULA_LOCKWRITELOCK", "Cannot write lock the lock file for the database '%s'", "D"},
    {10224, "TABULA_LOCKWRITEUNLOCK", "Cannot write unlock the lock file for the database '%s'", "D"},
    {10225, "TABULA_READLOCK", "Cannot read lock the table '%s'", "T"},
    {10226, "TABULA_READUNLOCK", "Cannot read unlock the table '%s'", "T"},
    {10227, "TABULA_WRITELOCK", "Cannot write lock the table '%s'", "T"},
    {10228, "TABULA_WRITEUNLOCK", "Cannot write unlock the table '%s'", "T"},
    {10229, "TABULA_TRANSLOCK", "Transaction cannot lock the database '%s'", "D"},
    {10230, "TABULA_TRANSUNLOCK", "Transaction cannot unlock the database '%s'", "D"},
    {10241, "TABULA_LOCKED", "The record is locked by another user or session in the table '%s'", "T"},
    {10242, "TABULA_UNLOCKFAILED", "The record cannot be unlocked in the table '%s'", "T"},
    {10253, "TABULA_NEEDEXCLACCESS", "The table '%s' must be opened exclusively", "T"},
    {10258, "TABULA_RECLOCKFAILED", "Cannot lock the record in the table '%s'", "T"},
    {10498, "TABULA_NOTSUFFTABLERIGHTS", "Insufficient rights to the table '%s', a password is required", "T"},
    {10753, "TABULA_NOTABLOB", "The field '%s' is not a BLOB field in the table '%s'", "FT"},
    {11010, "TABULA_OSENOENT", "Table or backup file '%s' does not exist", "T"},
    {11012, "TABULA_OSEMFILE", "Too many operating system files open while attempting to open the table '%s'", "T"},
    {11013, "TABULA_OSEACCES", "Access denied to table or backup file '%s'", "T"},
    {11014, "TABULA_OSEBADF", "Invalid operating system file handle for the table '%s'", "T"},
    {11016, "TABULA_OSENOMEM", "There is insufficient operating system memory available for the current operation", ""},
    {11023, "TABULA_OSENODEV", "Access denied to logical operating system device for the table '%s'", "T"},
    {11025, "TABULA_OSENOTSAM", "The table or backup file '%s' has been moved", "T"},
    {11047, "TABULA_OSUNKNOWN", "An unknown operating system error %u occurred with the table or backup file '%s'", "ET"},
    {11276, "TABULA_REMOTECOMMLOST", "The connection to the database server at '%s' has been lost", "S"},
    {11277, "TABULA_REMOTEENCRYPTREQ", "The database server at '%s' requires an encrypted connection", "S"},
    {11279, "TABULA_REMOTEUNKNOWN", "An unknown error ('%s') occurred with the connection to the database server at '%s', please check the server log", "MS"},
    {11280, "TABULA_REMOTECONNECT", "A connection to the database server at '%s' cannot be established", "S"},
    {11281, "TABULA_REMOTENOLOGIN", "A connection to the database server at '%s' cannot be established, the server is not accepting new logins", "S"},
    {11282, "TABULA_REMOTEMAXCONNECT", "A connection to the database server at '%s' cannot be established, the maximum number of server or user connections has been reached", "S"},
    {11283, "TABULA_REMOTEADDRESSBLOCK", "A connection to the database server at '%s' cannot be established, the client address is blocked", "S"},
    {11284, "TABULA_REMOTECALLBACK", "A call-back from the database server at '%s' failed", "S"},
    {11285, "TABULA_REMOTECALLBACKERR", "A server callback error occurred for the database server at '%s'", "S"},
    {11286, "TABULA_REMOTEVERSION", "A call to the database server at '%s' failed, the client engine version does not match the server", "S"},
    {11287, "TABULA_REMOTEINVLOGIN", "A connection to the database server at '%s' cannot be established, the login information provided is invalid", "S"},
    {11288, "TABULA_REMOTENOTAUTH", "The user '%s' is not authorized to perform this operation with the database '%s' on the database server at '%s'", "UDS"},
    {11289, "TABULA_REMOTENOTADMIN", "The user '%s' is not an administrator on the database server at '%s'", "US"},
    {11290, "TABULA_REMOTEINVUSER", "The user name '%s' is not valid on the database server at '%s'", "US"},
    {11291, "TABULA_REMOTENOUSER", "The user '%s' does not exist on the database server at '%s'", "US"},
    {11292, "TABULA_REMOTEDUPUSER", "The user '%s' already exists on the database server at '%s'", "US"},
    {11293, "TABULA_REMOTEINVDB", "The database name or directory is either invalid or blank", ""},
    {11294, "TABULA_REMOTENODB", "The database '%s' does not exist on the database server at '%s'", "DS"},
    {11295, "TABULA_REMOTEDUPDB", "The database '%s' already exists on the database server at '%s'", "DS"},
    {11296, "TABULA_REMOTEINVDBUSER", "The user '%s' has invalid rights to the database '%s' on the database server at '%s'", "UDS"},
    {11297, "TABULA_REMOTENODBUSER", "The user '%s' has no rights to the database '%s' on the database server at '%s'", "UDS"},
    {11298, "TABULA_REMOTEDUPDBUSER", "The user '%s' already has rights to the database '%s' on the database server at '%s'", "UDS"},
    {11299, "", "The procedure name '%s' is not valid on the database server at '%s'", "PS"},
    {11300, "", "The procedure '%s' does not exist on the database server at '%s'", "PS"},
    {11301, "", "The procedure '%s' already exists on the database server at '%s'", "PS"},
    {11302, "", "The user '%s' has invalid rights to the procedure '%s' on the database server at '%s'", "UPS"},
    {11303, "", "The user '%s' has no rights to the procedure '%s' on the database server at '%s'", "UPS"},
    {11304, "", "The user '%s' already has rights to the procedure '%s' on the database server at '%s'", "UPS"},
    {11305, "", "The event name '%s' is not valid on the database server at '%s'", "VS"},
    {11306, "", "The event '%s' does not exist on the database server at '%s'", "VS"},
    {11307, "", "The event '%s' already exists on the database server at '%s'", "VS"},
    {11308, "TABULA_REMOTEINVREQUEST", "An invalid or unknown request was made to the database server at '%s'", "S"},
    {11309, "TABULA_IMPORTERROR", "Error importing data into the table '%s' - %s", "TM"},
    {11310, "TABULA_EXPORTERROR", "Error exporting data from the table '%s' - %s", "TM"},
    {11312, "TABULA_LOADSTREAMERROR", "Error loading the table '%s' from a stream - %s", "TM"},
    {11313, "TABULA_SAVESTREAMERROR", "Error saving the table '%s' to a stream - %s", "TM"},
    {11314, "TABULA_TRIGGERERROR", "Error in a trigger of the table '%s' - %s", "TM"},
    {11949, "TABULA_SQLPARSE", "SQL parsing error - %s at line %u, column %u", "MLC"},
    {11950, "TABULA_SQLEXEC", "SQL execution error - %s", "M"},
    {12035, "TABULA_OLDVERSION", "The table '%s' is not the correct version", "T"},
    {12036, "TABULA_BADSIGNATURE", "The table or backup file '%s' is not valid", "T"},
    {12292, "TABULA_SEARCHCOLREQD", "A search column is required for the table '%s'", "T"},
    {13060, "TABULA_TABLEEXISTS", "The table '%s' already exists", "T"},
    {15001, "TABULA_COMPRESS", "Error compressing data", ""},
    {15002, "TABULA_UNCOMPRESS", "Error uncompressing data", ""},
    {15878, "TABULA_CANNOTLOADLDDRV", "The locale support for the table '%s' is not available or installed", "T"},
};

// Pins the entry count, so adding or removing a code also requires updating this number
// deliberately.
static_assert(std::size(kErrors) == 111, "the engine knows 111 error codes");

// Returns the table entry for code, or null when the code is not listed; 0 is never listed, so it
// always gives null.
const ErrorEntry* Find(std::uint16_t code) {
    // lower_bound yields the first entry whose code is not below the one asked for, e.g. asking
    // for 8707 lands on 8708; the equality test on the next line turns that near miss into null.
    const auto it = std::lower_bound(std::begin(kErrors), std::end(kErrors), code,
                                     [](const ErrorEntry& e, std::uint16_t c) { return e.code < c; });
    return it != std::end(kErrors) && it->code == code ? it : nullptr;
}

// Turns one args letter into a format argument taken from the context; string fields are passed as
// they are.
base::FormatArg Argument(char field, const EngineErrorContext& c) {
    switch (field) {
    case 'S': return c.Server;
    case 'U': return c.User;
    case 'D': return c.Database;
    case 'T': return c.Table;
    case 'F': return c.Field;
    case 'I': return c.Index;
    case 'M': return c.Message;
    case 'P': return c.Procedure;
    case 'V': return c.Event;
    // The numeric fields are converted to unsigned so that they match the %u placeholders in the
    // templates.
    case 'L': return static_cast<unsigned>(c.Line);
    case 'C': return static_cast<unsigned>(c.Column);
    case 'E': return static_cast<unsigned>(c.SystemErrorCode);
    }
    // A letter not handled above yields an empty string, so its placeholder is filled with
    // nothing.
    return std::string();
}

}  // namespace

// Code 0 is not in the table and gets its own name here; an unlisted code and the unnamed
// procedure and event codes both give an empty string.
std::string EngineErrorName(std::uint16_t code) {
    if (code == 0) return "TABULA_NONE";
    const ErrorEntry* e = Find(code);
    return e ? e->name : "";
}

// True only for codes listed in the table, so 0 counts as unknown even though EngineErrorName
// gives it a name.
bool IsKnownEngineError(std::uint16_t code) { return Find(code) != nullptr; }

// Builds the message text for code, filling each placeholder from context as the entry's args
// letters dictate.
std::string EngineErrorText(std::uint16_t code, const EngineErrorContext& context) {
    const ErrorEntry* e = Find(code);
    // An unlisted code gets a fixed generic text, and its context is not used.
    if (!e) return "An unknown error occurred";
    // Copied into a string so that its length gives the number of values to pass.
    const std::string args = e->args;
    // One case per argument count because base::Format takes its values as a braced list; entries
    // in the table use at most three letters.
    switch (args.size()) {
    case 0: return e->text;
    case 1: return base::Format(e->text, {Argument(args[0], context)});
    case 2: return base::Format(e->text, {Argument(args[0], context), Argument(args[1], context)});
    // Handles three letters, and would also take any longer list but pass only its first three
    // values.
    default:
        return base::Format(e->text, {Argument(args[0], context), Argument(args[1], context),
                                      Argument(args[2], context)});
    }
}

// Puts "TABULA Engine Error # " and the code before the formatted text, e.g. 8710 with Table
// "winkel" gives "TABULA Engine Error # 8710 Record not found in the table 'winkel'". The base
// class is initialised before any member, so the text is built from the context before its strings
// are moved into the members below; context is taken by value, so moving out of it leaves the
// caller's object untouched.
ETabulaEngineError::ETabulaEngineError(std::uint16_t code, EngineErrorContext context)
    : EDatabaseError(base::Format("TABULA Engine Error # %u %s",
                                  {static_cast<unsigned>(code), EngineErrorText(code, context)})),
      EngineErrorCode(code),
      ContextServer(std::move(context.Server)),
      ContextUser(std::move(context.User)),
      ContextDatabase(std::move(context.Database)),
      ContextTable(std::move(context.Table)),
      ContextField(std::move(context.Field)),
      ContextIndex(std::move(context.Index)),
      ContextMessage(std::move(context.Message)),
      ContextProcedure(std::move(context.Procedure)),
      ContextEvent(std::move(context.Event)),
      ContextLine(context.Line),
      ContextColumn(context.Column),
      SystemErrorCode(context.SystemErrorCode),
      SocketError(context.SocketError) {}

}  // namespace db
