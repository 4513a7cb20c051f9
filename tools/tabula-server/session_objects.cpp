#include "session_objects.h"

namespace tabula_server {

SessionObjects::SessionObjects() = default;
SessionObjects::~SessionObjects() = default;

}  // namespace tabula_server
