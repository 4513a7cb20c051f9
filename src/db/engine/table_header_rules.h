// The rules a data file's header and field definitions follow, written once
// for the strict check made when a table is opened and for the verify and
// repair operations.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "db/engine/data_header.h"
#include "db/engine/engine_file.h"
#include "db/engine/record_image.h"

namespace db {

// Receives each verification or repair message.
using VerifyLog = std::function<void(const std::string&)>;

// True when every rule that the strict open check applies holds for the
// header, its field definitions and the size of file.
bool HeaderFollowsRules(const TDataHeader& header, const FieldList& fields, const TEngineFile& file);

// Applies every rule in order and reports each broken one to log. Without
// repair the messages end " in table header" (or as the rule words them);
// with repair the fix is applied at once, so that the later rules see it,
// and the message ends ", error fixed" or ", error cannot be fixed". A file
// whose records are not aligned is cut to whole records. True when no rule
// was broken.
bool ApplyHeaderRules(TDataHeader& header, FieldList& fields, const TEngineFile& file, bool repair,
                      const VerifyLog& log);

// Checks that creating a table shares with the rules: the declared size
// suits the type; another field has the same trimmed name, ignoring case.
bool ValidDeclaredSize(const TFieldDefinition& field);
bool DuplicateFieldName(const FieldList& fields, std::size_t index);

}  // namespace db
