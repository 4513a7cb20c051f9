// Starting a program from a Windows command line and waiting for its end.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Splits a command line the way Windows programs split theirs: blanks and
// tabs separate arguments outside double quotes; 2n backslashes before a
// quote give n backslashes and the quote opens or closes quoting, 2n+1 give
// n backslashes and a literal quote; "" inside quotes is a literal quote;
// other backslashes are literal. The first argument, the program, ends at
// the first blank unless it is quoted, and takes backslashes literally.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// Starts the program named by the command line's first argument (8-bit
// text) with the rest as its arguments, in the caller's environment and
// current directory, and waits without a time limit for it to end. The
// show-window value has no meaning here and is accepted as given. Returns
// the exit code (128 + the signal number for a program ended by a signal),
// or nothing when the program could not be started.
std::optional<int> StartProcessAndWait(const std::string& commandLine, int showWindow);

// The value of one of the process's environment variables as 8-bit text;
// nothing when it is not set.
std::optional<std::string> EnvironmentValue(const std::string& name);

}  // namespace platform
