// The parameters of a query: named values that the SQL text refers to with
// ":NAME" markers and that are bound to the statement at every execution.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "db/client/field_type_bridge.h"
#include "db/engine/field_definition.h"
#include "db/engine/sql_query.h"

namespace db {

class TField;

// One parameter: a name, a data type and a value, which may be null. The
// value is held the way the engine takes it, so that it can be handed to a
// local statement or sent to a server as it is: a field definition record
// with the parameter's type, subtype and declared size, and the data bytes a
// record slot of that field would hold.
class TParam {
public:
    explicit TParam(std::string name) : name_(std::move(name)) {}

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    TFieldType DataType() const { return dataType_; }
    // A new type drops the value (it is then null and unbound).
    void SetDataType(TFieldType type);

    // Whether a value (null included) was assigned. A query takes the value
    // of an unbound parameter from its master data set at every execution.
    bool Bound() const { return bound_; }
    void SetBound(bool bound) { bound_ = bound; }

    bool IsNull() const { return !data_.has_value(); }
    // Null, keeping the type; the parameter counts as bound.
    void Clear();

    // The value in the engine's text form; empty for null.
    std::string AsString() const;
    // A text converts to the parameter's type; a parameter without one
    // becomes a string. Texts that do not convert are refused.
    void SetAsString(const std::string& text);
    void SetAsInteger(std::int32_t value);
    void SetAsLargeInt(std::int64_t value);
    void SetAsFloat(double value);
    void SetAsCurrency(double value);
    void SetAsBoolean(bool value);
    void SetAsDate(base::TDateTime value);
    void SetAsTime(base::TDateTime value);
    void SetAsDateTime(base::TDateTime value);

    // Type and value of a field's current row (null without one).
    void AssignField(const TField& field);
    // Type, value and bound state of another parameter; the name stays.
    void Assign(const TParam& other);

    // The value as a statement takes it, named after the parameter.
    QueryParam Value() const;

private:
    void SetTyped(TFieldType type, int declaredSize, std::optional<std::string> data);

    std::string name_;
    TFieldType dataType_ = ftUnknown;
    TFieldDefinition definition_;
    std::optional<std::string> data_;
    bool bound_ = false;
};

class TParams {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    TParam& Items(int index) const { return *items_.at(static_cast<std::size_t>(index)); }
    // The parameter of this name ignoring case, or nullptr.
    TParam* FindParam(const std::string& name) const;
    // As FindParam; "Parameter '%s' not found" when there is none.
    TParam& ParamByName(const std::string& name) const;
    // Adds a parameter (for texts whose parameters are not scanned).
    TParam& CreateParam(TFieldType type, const std::string& name);
    void Clear() { items_.clear(); }

    // The list becomes these names in this order. A parameter whose name is
    // kept (ignoring case) stays the same object with its value; the others
    // are new and unbound.
    void Rebuild(const std::vector<std::string>& names);

    // Every value, in order, as a statement takes them.
    QueryParams Values() const;

private:
    std::vector<std::unique_ptr<TParam>> items_;
};

}  // namespace db
