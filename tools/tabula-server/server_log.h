// The server's log: one line per event on standard error, each with the
// local time, written whole even when connections log at the same time.
// Passwords and credential blocks are never given to it.
#pragma once

#include <string>

namespace tabula_server {

void LogLine(const std::string& text);

}  // namespace tabula_server
