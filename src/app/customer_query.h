// The customer's identity, read from the product's database with the
// wizard's one query.
#pragma once

#include <string>

namespace app {

struct CustomerIdentity {
    std::string CustomerNumber;  // KLANTNUMMER of the first row, empty without rows
    std::string VatNumber;       // BTWNUMMER of the first row
};

// Runs "SELECT KLANTNUMMER, BTWNUMMER FROM WINKEL" on the default session
// against the database named by globalLocation (a server database name or a
// directory) and takes the first row. A table without rows is no error.
CustomerIdentity QueryCustomer(const std::string& globalLocation);

}  // namespace app
