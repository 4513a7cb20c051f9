#include "app/company_session.h"

#include "db/client/tabula_session.h"

namespace app {
namespace {

constexpr std::uint16_t kServerTimeoutSeconds = 3600;
constexpr const char* kServerUser = "wizusr";
constexpr const char* kServerPassword = "marlowe ";  // the trailing blank belongs to it

// Configures and opens the session for the server; false when any step fails.
bool OpenServerSession(db::TTabulaSession& session, const std::string& serverName) {
    try {
        session.SetSessionType(db::stRemote);
        session.SetRemoteTimeout(kServerTimeoutSeconds);
        session.SetRemoteUser(kServerUser);
        session.SetRemotePassword(kServerPassword);
        session.SetRemotePing(true);
        if (ServerNameIsIPv6Address(serverName)) {
            try {
                session.SetRemoteAddress(serverName);
            } catch (...) {
                session.SetRemoteHost(serverName);
            }
        } else {
            session.SetRemoteHost(serverName);
        }
        session.SetActive(true);
        return true;
    } catch (...) {
        // Whatever kept the server from opening, the company's local files
        // are used instead, and the user is not bothered with it.
        return false;
    }
}

}  // namespace

CompanyLocation ReadCompanySettings(const std::string& configFile, const std::string& companyCode,
                                    db::TTabulaSession& session) {
    CompanyLocation location;
    location.Settings = ReadCompanySettingsFile(configFile, companyCode);
    if (location.Settings.UseServer && !OpenServerSession(session, location.Settings.ServerName))
        location.Settings.UseServer = false;
    if (location.Settings.UseServer) {
        location.GlobalLocation = ServerGlobalDatabase;
    } else {
        location.GlobalLocation = LocalGlobalDirectory(location.Settings.CompanyDirectory);
        session.SetSessionType(db::stLocal);
    }
    return location;
}

}  // namespace app
