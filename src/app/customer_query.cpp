#include "app/customer_query.h"

#include "db/client/tabula_field.h"
#include "db/client/tabula_query.h"

namespace app {

CustomerIdentity QueryCustomer(const std::string& globalLocation) {
    // The query object lives only for this step and is freed on every path.
    db::TTabulaQuery query;
    query.SetDatabaseName(globalLocation);
    query.AddSQL("SELECT KLANTNUMMER, BTWNUMMER FROM WINKEL");
    query.Open();
    CustomerIdentity customer;
    if (!query.AtEnd()) {
        customer.CustomerNumber = query.FieldNamed("KLANTNUMMER").AsString();
        customer.VatNumber = query.FieldNamed("BTWNUMMER").AsString();
    }
    query.Close();
    return customer;
}

}  // namespace app
