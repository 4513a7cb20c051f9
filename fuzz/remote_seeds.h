// The seed inputs of the remote targets, made of real messages built with
// the codec: whole sessions of replies (remote_replies) and of requests
// (remote_requests), name -> input.
#pragma once

#include <map>
#include <string>

namespace fuzz {

std::map<std::string, std::string> RemoteReplySeeds();
std::map<std::string, std::string> RemoteRequestSeeds();

}  // namespace fuzz
