// The server's log: one line per event on standard error, each with the
// local time, written whole even when connections log at the same time.
// Passwords and credential blocks are never given to it.
#pragma once

#include <functional>
#include <string>

namespace tabula_server {

void LogLine(const std::string& text);

// Where the finished lines go instead of standard error (an empty function:
// standard error again); for running the server's parts in another program.
void SetLogSink(std::function<void(const std::string& line)> sink);

}  // namespace tabula_server
