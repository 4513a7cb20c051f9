/*
 * Maps request codes to their entries. Adding a code again replaces its entry, and Find returns
 * null for an unregistered code.
 */
#include "request_dispatch.h"

namespace tabula_server {

void RequestDispatcher::Add(std::uint16_t code, RequestHandler handler, bool needsLogin, bool replies) {
    entries_[code] = RequestEntry{std::move(handler), needsLogin, replies};
}

const RequestEntry* RequestDispatcher::Find(std::uint16_t code) const {
    const auto it = entries_.find(code);
    return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace tabula_server
