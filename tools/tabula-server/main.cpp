// tabula-server --config FILE [--address ADDRESS] [--port PORT]
// Serves the configured databases over the remote protocol until SIGINT or
// SIGTERM; exit code 0 after a clean stop, 2 for a configuration that
// cannot be used.
#include <iostream>
#include <string>
#include <vector>

#include "base/cp1252.h"
#include "platform/tcp_listener.h"
#include "server.h"
#include "server_config.h"
#include "server_log.h"

int main(int argc, char** argv) {
    using namespace tabula_server;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(base::Utf8ToCp1252(argv[i]));
    try {
        const CommandLine line = ParseCommandLine(args);
        ServerConfig config = LoadServerConfig(line.ConfigFile);
        if (line.Address) config.Address = *line.Address;
        if (line.Port) config.Port = *line.Port;
        platform::InstallStopRequestHandler();
        Server server(std::move(config));
        server.Start();
        LogLine("listening on " + server.ListeningOn());
        server.Run();
    } catch (const EServerConfig& e) {
        std::cerr << "tabula-server: " << base::Cp1252ToUtf8(e.Message()) << "\n";
        return 2;
    }
    return 0;
}
