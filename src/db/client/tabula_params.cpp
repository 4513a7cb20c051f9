/*
 * Holds each parameter value as an engine field definition plus the bytes a record slot would
 * hold. The typed setters encode little-endian bytes through Bytes<T>. SetTyped then resets the
 * definition through SetDataType, sizes string types from the declared size, pads the data to the
 * physical width and marks the parameter bound. SetAsString converts against a separate probe
 * definition, so text that is refused leaves the parameter unchanged. TParams owns the parameters
 * in order, and Rebuild reuses objects whose names match.
 */
#include "db/client/tabula_params.h"

#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "base/little_endian.h"
#include "base/text.h"
#include "db/client/client_messages.h"
#include "db/client/tabula_field.h"
#include "db/engine/engine_error.h"
#include "db/engine/field_text.h"

namespace db {
namespace {

// Day 1 is 1 January 0001; the run-time's day 0 is 30 December 1899.
constexpr double kDayOfRunTimeZero = 693594.0;
// 24 × 60 × 60 × 1000 = 86,400,000.
constexpr double kMillisecondsPerDay = 86400000.0;

template <typename T>
std::string Bytes(T value) {
    // Example: the int32 value 5 gives the four bytes 05 00 00 00.
    std::string data(sizeof(T), '\0');
    base::PutLE<T>(reinterpret_cast<std::uint8_t*>(data.data()), value);
    return data;
}

bool IsText(TFieldType type) {
    return type == ftString || type == ftFixedChar || type == ftWideString || type == ftGuid;
}

// The declared size a text value needs in a field of this type.
int DeclaredSizeFor(TFieldType type, const std::string& text) {
    if (IsText(type)) return std::max<int>(1, static_cast<int>(text.size()));
    // Half the text length, at least 1: a 4-character text gives 2 and a 1-character text gives 1.
    if (type == ftBytes || type == ftVarBytes) return std::max<int>(1, static_cast<int>(text.size() / 2));
    // Other types have a fixed width and take no declared size.
    return 0;
}

}  // namespace

void TParam::SetDataType(TFieldType type) {
    dataType_ = type;
    // Starts from a fresh definition so that no earlier size or decimals carry over.
    definition_ = TFieldDefinition();
    data_.reset();
    bound_ = false;
    std::uint8_t engineType = 0, subtype = 0;
    // A type with no engine mapping leaves the definition as default-constructed.
    if (!EngineTypeOf(type, engineType, subtype)) return;
    definition_.SetType(engineType);
    definition_.SetSubtype(subtype);
    if (type == ftGuid) definition_.SetDeclaredSize(38);
    // Fixed-point values carry 4 decimals.
    if (type == ftBCD) definition_.SetDeclaredDecimals(4);
    // Computed last so that the width reflects the size and decimals set above.
    definition_.ComputePhysicalWidth();
}

// The type, a declared size, and data bytes that a string may leave short
// of the field's width; the rest of the slot is zeros, as stored.
void TParam::SetTyped(TFieldType type, int declaredSize, std::optional<std::string> data) {
    // SetDataType also drops the value and the bound flag; both are set again below.
    SetDataType(type);
    // Only string-like types use declaredSize; the 0 that numeric setters pass is ignored.
    if (definition_.IsStringLike()) {
        definition_.SetDeclaredSize(declaredSize);
        definition_.ComputePhysicalWidth();
    }
    // resize pads with zeros up to the physical width and cuts anything beyond it; a null value
    // stays null.
    if (data) data->resize(static_cast<std::size_t>(definition_.PhysicalWidth()), '\0');
    data_ = std::move(data);
    bound_ = true;
}

void TParam::Clear() {
    data_.reset();
    // Counting as bound keeps BindParams from filling in a master value.
    bound_ = true;
}

std::string TParam::AsString() const {
    if (!data_ || definition_.Type() == kTypeUnknown) return std::string();
    return FieldValueToText(definition_, *data_);
}

void TParam::SetAsString(const std::string& text) {
    // An untyped parameter becomes a string.
    const TFieldType type = dataType_ == ftUnknown ? ftString : dataType_;
    TFieldDefinition probe;
    std::uint8_t engineType = 0, subtype = 0;
    // When the type has no mapping, conversion is skipped and the invalid-value error follows.
    const bool stored = EngineTypeOf(type, engineType, subtype);
    probe.SetType(engineType);
    probe.SetSubtype(subtype);
    // Example: "hello" as ftString gives size 5; "" gives 1.
    probe.SetDeclaredSize(type == ftGuid ? 38 : DeclaredSizeFor(type, text));
    if (type == ftBCD) probe.SetDeclaredDecimals(4);
    probe.ComputePhysicalWidth();
    // An over-long text is refused before conversion, and the message carries the largest allowed
    // size.
    if (probe.IsStringLike() && probe.DeclaredSize() > probe.MaxDeclaredSize())
        throw EDatabaseError(base::Format(messages::kParamTextTooLong, {name_, probe.MaxDeclaredSize()}));
    std::optional<std::string> data = stored ? FieldValueFromText(probe, text) : std::nullopt;
    if (!data) throw EDatabaseError(base::Format(messages::kParamValueInvalid, {text, name_}));
    // Passing the probe's size makes SetTyped compute the same width the probe converted against.
    SetTyped(type, probe.DeclaredSize(), std::move(data));
}

void TParam::SetAsInteger(std::int32_t value) { SetTyped(ftInteger, 0, Bytes(value)); }
void TParam::SetAsLargeInt(std::int64_t value) { SetTyped(ftLargeint, 0, Bytes(value)); }
void TParam::SetAsFloat(double value) { SetTyped(ftFloat, 0, Bytes(value)); }
void TParam::SetAsCurrency(double value) { SetTyped(ftCurrency, 0, Bytes(value)); }
// Stored as a 2-byte value, 1 or 0.
void TParam::SetAsBoolean(bool value) { SetTyped(ftBoolean, 0, Bytes<std::uint16_t>(value ? 1 : 0)); }

void TParam::SetAsDate(base::TDateTime value) {
    // Example: 1.75 gives floor 1 + 693594 = 693595, and the time part is dropped; -0.5 floors to
    // -1 and gives 693593.
    SetTyped(ftDate, 0, Bytes(static_cast<std::int32_t>(std::floor(value) + kDayOfRunTimeZero)));
}

void TParam::SetAsTime(base::TDateTime value) {
    const double fraction = value - std::floor(value);
    // Example: 0.25 gives 21,600,000 ms; -0.25 has a fraction of 0.75 and gives 64,800,000 ms.
    SetTyped(ftTime, 0, Bytes(static_cast<std::int32_t>(std::llround(fraction * kMillisecondsPerDay))));
}

void TParam::SetAsDateTime(base::TDateTime value) {
    // Stored as an 8-byte double of milliseconds: 0.0 gives 693594 × 86,400,000 =
    // 59,926,521,600,000.
    SetTyped(ftDateTime, 0, Bytes(std::round((value + kDayOfRunTimeZero) * kMillisecondsPerDay)));
}

void TParam::AssignField(const TField& field) {
    const TFieldDefinition& source = field.Definition();
    if (source.IsBlob())
        throw EDatabaseError(base::Format(messages::kParamFromBlobField, {name_, field.FieldName()}));
    dataType_ = field.DataType();
    definition_ = TFieldDefinition();
    definition_.SetType(source.Type());
    definition_.SetSubtype(source.Subtype());
    definition_.SetDeclaredSize(source.DeclaredSize());
    definition_.SetDeclaredDecimals(source.DeclaredDecimals());
    definition_.ComputePhysicalWidth();
    // Copies the current row's bytes, or null when there is no row.
    data_ = field.Data();
    bound_ = true;
}

void TParam::Assign(const TParam& other) {
    dataType_ = other.dataType_;
    definition_ = other.definition_;
    data_ = other.data_;
    // The name is deliberately not copied.
    bound_ = other.bound_;
}

QueryParam TParam::Value() const {
    QueryParam value;
    value.Definition = definition_;
    // Names the copy only; the parameter's own definition keeps no name.
    value.Definition.SetName(name_);
    value.Data = data_;
    return value;
}

TParam* TParams::FindParam(const std::string& name) const {
    // The first match in list order wins.
    for (const auto& p : items_)
        if (base::SameText(p->Name(), name)) return p.get();
    return nullptr;
}

TParam& TParams::ParamByName(const std::string& name) const {
    if (TParam* p = FindParam(name)) return *p;
    throw EDatabaseError(base::Format(messages::kParamNotFound, {name}));
}

TParam& TParams::CreateParam(TFieldType type, const std::string& name) {
    auto param = std::make_unique<TParam>(name);
    param->SetDataType(type);
    // No duplicate check is made; FindParam keeps returning the earlier parameter of a repeated
    // name.
    items_.push_back(std::move(param));
    return *items_.back();
}

void TParams::Rebuild(const std::vector<std::string>& names) {
    std::vector<std::unique_ptr<TParam>> rebuilt;
    for (const std::string& name : names) {
        std::unique_ptr<TParam> kept;
        // Moved-from entries are null and are skipped, so a repeated name gets a new parameter:
        // names {"A","a"} with one old A keep it for "A" and create an unbound one for "a".
        for (auto& old : items_)
            if (old && base::SameText(old->Name(), name)) {
                kept = std::move(old);
                break;
            }
        if (!kept) kept = std::make_unique<TParam>(name);
        // Takes the spelling used in the new names.
        kept->SetName(name);
        rebuilt.push_back(std::move(kept));
    }
    // Old parameters that matched no name are freed here.
    items_ = std::move(rebuilt);
}

QueryParams TParams::Values() const {
    QueryParams values;
    for (const auto& p : items_) values.push_back(p->Value());
    return values;
}

}  // namespace db
