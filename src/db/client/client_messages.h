// The texts of the failures that the engine and session components raise
// themselves (as EDatabaseError); engine errors carry their own texts.
#pragma once

namespace db::messages {

// The texts up to kSessionNameMissing belong to the engine and session components; a text without
// a % takes no format arguments.
inline constexpr char kEngineComponentExists[] = "An engine component already exists";
inline constexpr char kEngineActive[] = "Cannot perform this operation when the engine is active";
inline constexpr char kRemoteWithServerEngine[] =
    "Cannot activate a remote session with the server engine";
inline constexpr char kActiveSession[] = "Cannot perform this operation on an active session";
inline constexpr char kInactiveSession[] = "Cannot perform this operation on an inactive session";
inline constexpr char kActiveAutoSession[] =
    "Cannot perform this operation on the active auto-session";
inline constexpr char kAutoSessionOnlyOne[] = "The active auto-session can be the only active session";
inline constexpr char kAutoSessionExists[] = "This auto-session already exists";
// A printf-style format with one %s, the session name; kSessionNameInvalid takes the same single
// argument.
inline constexpr char kSessionNameExists[] = "Session name '%s' already exists";
inline constexpr char kSessionNameInvalid[] = "Session name '%s' is not valid";
inline constexpr char kSessionNameMissing[] = "Session name is missing";

// Database, data set and query components.
inline constexpr char kNoSQLStatement[] = "No SQL statement available";
inline constexpr char kNoTableHandle[] = "Error creating table handle";
inline constexpr char kDatabaseNameMissing[] = "Database name is missing";
// The database-name formats take the name as their only %s, while kDatabaseNameMissing takes none.
inline constexpr char kDatabaseNameInvalid[] = "Database name '%s' is not valid";
inline constexpr char kDatabaseNameExists[] = "Database name '%s' already exists";
inline constexpr char kDatabaseOpen[] = "Cannot perform this operation on an open database";
inline constexpr char kDatabaseClosed[] = "Cannot perform this operation on a closed database";
inline constexpr char kDataSetOpen[] = "Cannot perform this operation on an open dataset";
inline constexpr char kCircularDataLink[] = "Circular data links are not allowed";
// Takes the field name as its one %s.
inline constexpr char kFieldNotFound[] = "Field '%s' not found";
inline constexpr char kNoParamValue[] = "No value for parameter '%s'";
inline constexpr char kParamNotFound[] = "Parameter '%s' not found";
// Takes two %s arguments in this order: first the rejected value, then the parameter name.
inline constexpr char kParamValueInvalid[] = "'%s' is not a valid value for parameter '%s'";
// The arguments are the parameter name for %s and then the length limit as an int for %d; swapping
// them would mismatch the format.
inline constexpr char kParamTextTooLong[] = "The value of parameter '%s' is longer than %d characters";
// The parameter name comes first and the BLOB field name second.
inline constexpr char kParamFromBlobField[] = "Parameter '%s' cannot take the value of the BLOB field '%s'";

}  // namespace db::messages
