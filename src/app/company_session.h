// The chosen company's settings as the installation run uses them: read from
// CONFIG07.INI, they choose between the database server and the local table
// files, and configure the default database session accordingly.
#pragma once

#include <string>

#include "app/company_config.h"

namespace db {
class TTabulaSession;
}

namespace app {

struct CompanyLocation {
    CompanySettings Settings;  // as read; UseServer false after a failed server open
    // Where the customer table lies: the server database "GLOBAL", or the
    // company directory's "GLOBAL" subdirectory.
    std::string GlobalLocation;
};

// Reads the company's section and, when it names a database server,
// configures the session for it (time-out 3600 s, the wizard's user and
// password, pinging) and opens it. A server that cannot be opened is given
// up without a word: the session is switched to local files. Raises only
// what reading the file raises.
CompanyLocation ReadCompanySettings(const std::string& configFile, const std::string& companyCode,
                                    db::TTabulaSession& session);

}  // namespace app
