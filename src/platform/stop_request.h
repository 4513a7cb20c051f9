// A stop asked for from outside: SIGINT and SIGTERM no longer end the
// process once the handler is installed, but set a flag that a server's
// loops look at.
#pragma once

namespace platform {

void InstallStopRequestHandler();
bool StopRequested();
// Sets the same flag from inside the program.
void RequestStop();

}  // namespace platform
