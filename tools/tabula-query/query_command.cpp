#include "query_command.h"

#include "base/cp1252.h"
#include "base/exception.h"
#include "base/paths.h"
#include "db/client/tabula_engine.h"
#include "db/client/tabula_query.h"
#include "db/client/tabula_session.h"

namespace tabula_query {
namespace {

// Tab-separated lines converted to UTF-8 into a block that is written out
// whenever it passes kBlockSize, so that the output is never held whole.
class LineWriter {
public:
    static constexpr std::size_t kBlockSize = 64 * 1024;

    explicit LineWriter(std::ostream& out) : out_(out) { block_.reserve(kBlockSize + 4096); }
    void Value(std::size_t column, const std::string& text) {
        if (column != 0) block_ += '\t';
        base::AppendCp1252AsUtf8(block_, text);
    }
    void EndLine() {
        block_ += '\n';
        if (block_.size() >= kBlockSize) Flush();
    }
    // False when the output could not be written.
    bool Flush() {
        out_.write(block_.data(), static_cast<std::streamsize>(block_.size()));
        block_.clear();
        return out_.flush().good();
    }

private:
    std::ostream& out_;
    std::string block_;
};

}  // namespace

std::optional<QueryRequest> ParseArguments(const std::vector<std::string>& args) {
    QueryRequest request;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--password") {
            if (i + 1 >= args.size()) return std::nullopt;
            request.passwords.push_back(args[++i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) return std::nullopt;
    request.directory = positional[0];
    request.sql = positional[1];
    return request;
}

int RunQuery(const QueryRequest& request, std::ostream& out, std::ostream& err) {
    LineWriter lines(out);
    try {
        db::TTabulaSession& session = db::Session();
        session.SetSessionType(db::stLocal);
        session.SetActive(true);
        for (const std::string& password : request.passwords) session.AddPassword(password);
        db::TTabulaQuery query;
        // A trailing delimiter makes the argument a directory path, never
        // the name of a database component.
        query.SetDatabaseName(base::IncludeTrailingPathDelimiter(request.directory));
        query.SetSQL(request.sql);
        query.Open();
        const auto& fields = query.Fields();
        for (std::size_t i = 0; i < fields.size(); ++i) lines.Value(i, fields[i]->FieldName());
        lines.EndLine();
        for (; !query.AtEnd(); query.Next()) {
            for (std::size_t i = 0; i < fields.size(); ++i) lines.Value(i, fields[i]->AsString());
            lines.EndLine();
        }
        query.Close();
    } catch (const base::Exception& e) {
        lines.Flush();
        err << base::Cp1252ToUtf8(e.Message()) << "\n";
        return 1;
    }
    if (!lines.Flush()) {
        err << "tabula-query: the output could not be written\n";
        return 1;
    }
    return 0;
}

}  // namespace tabula_query
