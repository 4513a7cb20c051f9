#include "query_command.h"

#include "base/exception.h"
#include "base/paths.h"
#include "db/client/tabula_engine.h"
#include "db/client/tabula_query.h"
#include "db/client/tabula_session.h"

namespace tabula_query {

int RunQuery(const std::string& directory, const std::string& sql, std::ostream& out, std::ostream& err) {
    try {
        db::TTabulaSession& session = db::Session();
        session.SetSessionType(db::stLocal);
        session.SetActive(true);
        db::TTabulaQuery query;
        // A trailing delimiter makes the argument a directory path, never
        // the name of a database component.
        query.SetDatabaseName(base::IncludeTrailingPathDelimiter(directory));
        query.SetSQL(sql);
        query.Open();
        const auto& fields = query.Fields();
        for (std::size_t i = 0; i < fields.size(); ++i) out << (i ? "\t" : "") << fields[i]->FieldName();
        out << "\n";
        for (; !query.AtEnd(); query.Next()) {
            for (std::size_t i = 0; i < fields.size(); ++i) out << (i ? "\t" : "") << fields[i]->AsString();
            out << "\n";
        }
        query.Close();
        return 0;
    } catch (const base::Exception& e) {
        err << e.Message() << "\n";
        return 1;
    }
}

}  // namespace tabula_query
