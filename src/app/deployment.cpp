#include "app/deployment.h"

#include <cstdlib>

#include "base/cp1252.h"

namespace app {
namespace {

std::string Setting(const char* variable, const char* builtIn) {
    if (const char* value = std::getenv(variable); value != nullptr && *value) return base::Utf8ToCp1252(value);
    return builtIn;
}

}  // namespace

std::string DefaultProductDirectory() { return Setting("VESTARO_DIR", VESTARO_DEFAULT_DIR); }

std::string UpdateServerBaseURL() { return Setting("VESTARO_UPDATE_URL", VESTARO_DEFAULT_UPDATE_URL); }

}  // namespace app
