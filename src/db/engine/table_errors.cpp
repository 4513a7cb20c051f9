/*
 * Builds the engine error thrown for a table, carrying the table name, the directory without its
 * trailing delimiter as the database, and any system error code. Also maps operating-system file
 * error numbers to engine codes, with unmatched ones mapped to TABULA_OSUNKNOWN.
 */
#include "db/engine/table_errors.h"

#include "base/paths.h"

namespace db {

void RaiseTableError(std::uint16_t code, const TableErrorSite& site, std::uint32_t systemError) {
    EngineErrorContext c;
    c.Table = site.Table;
    c.Database = base::ExcludeTrailingPathDelimiter(site.Directory);
    c.SystemErrorCode = static_cast<std::int32_t>(systemError);
    throw ETabulaEngineError(code, c);
}

std::uint16_t EngineErrorForFileError(std::uint32_t e) {
    switch (e) {
    case 2: case 3: return TABULA_OSENOENT;
    case 4: return TABULA_OSEMFILE;
    case 5: case 32: case 65: case 183: return TABULA_OSEACCES;
    case 6: return TABULA_OSEBADF;
    case 8: case 14: return TABULA_OSENOMEM;
    case 15: return TABULA_OSENODEV;
    case 17: return TABULA_OSENOTSAM;
    }
    return TABULA_OSUNKNOWN;
}

}  // namespace db
