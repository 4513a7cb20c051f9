// One client connection, served on its own thread: messages are read whole
// and checked before use, each request is answered through the request
// table, and a connection that breaks the message rules is closed without
// disturbing the others.
#pragma once

#include <cstdint>

#include "platform/tcp_socket.h"

namespace tabula_server {

class Server;

void ServeConnection(Server& server, platform::TcpSocket socket, std::uint64_t number);

}  // namespace tabula_server
