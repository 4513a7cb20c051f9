// The deployment settings: the update server's base URL and the default
// product directory are fixed when the program is built, and a test or demo
// deployment may override them with environment variables of the same names
// (VESTARO_UPDATE_URL, VESTARO_DIR).
#pragma once

#include <string>

namespace app {

// The product directory the wizard proposes at start.
std::string DefaultProductDirectory();

// The update server's base URL, ending in "/vestaro/".
std::string UpdateServerBaseURL();

}  // namespace app
