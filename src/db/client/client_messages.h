// The texts of the failures that the engine and session components raise
// themselves (as EDatabaseError); engine errors carry their own texts.
#pragma once

namespace db::messages {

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
inline constexpr char kSessionNameExists[] = "Session name '%s' already exists";
inline constexpr char kSessionNameInvalid[] = "Session name '%s' is not valid";
inline constexpr char kSessionNameMissing[] = "Session name is missing";

}  // namespace db::messages
