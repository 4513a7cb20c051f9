/*
 * Each deployment setting is the named environment variable's value when that is set, otherwise
 * the value fixed when the program is built.
 */
#include "app/deployment.h"

#include "platform/process.h"

namespace app {
namespace {

std::string Setting(const char* variable, const char* builtIn) {
    const std::optional<std::string> value = platform::EnvironmentValue(variable);
    // An empty variable counts as unset, so VESTARO_DIR set to nothing still yields the built-in
    // directory.
    return value && !value->empty() ? *value : builtIn;
}

}  // namespace

std::string DefaultProductDirectory() { return Setting("VESTARO_DIR", VESTARO_DEFAULT_DIR); }

std::string UpdateServerBaseURL() { return Setting("VESTARO_UPDATE_URL", VESTARO_DEFAULT_UPDATE_URL); }

}  // namespace app
