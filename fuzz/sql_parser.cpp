// The SQL tokenizer and parser: the input as statement text, parsed as a
// query is prepared (its parameters too), then every token of it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/exception.h"
#include "db/engine/sql_statement.h"
#include "db/engine/sql_tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        (void)db::sql::ParseStatement(text);
    } catch (const base::Exception&) {
    }
    (void)db::sql::ParameterNames(text);
    try {
        db::sql::Tokenizer tokenizer(text);
        for (std::size_t i = 0; i <= text.size() + 1; ++i)
            if (tokenizer.Take().Kind == db::sql::TokenKind::End) break;
    } catch (const base::Exception&) {
    }
    return 0;
}
