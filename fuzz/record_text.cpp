// Record images and the canonical text forms of field values: one field of
// every type laid out as a table lays it out. Flag bit 0 clear: the input is
// a record image whose fields are read as text; set: the input is one text
// per field (tab-separated) stored into a record and read back. Whatever a
// text parses to must print as a canonical text that parses and prints the
// same again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/exception.h"
#include "db/engine/field_definition.h"
#include "db/engine/field_text.h"
#include "db/engine/record_image.h"
#include "fuzz_support.h"

namespace {

struct Layout {
    db::FieldList fields;
    int recordLength = 0;
};

Layout MakeLayout() {
    struct FieldShape {
        const char* type;
        int size, decimals;
    };
    static constexpr FieldShape kShapes[] = {
        {"String", 20, 0}, {"FixedChar", 10, 0}, {"WideString", 10, 0}, {"GUID", 0, 0},   {"Date", 0, 0},
        {"BLOB", 0, 0},    {"Memo", 0, 0},       {"Boolean", 0, 0},     {"SmallInt", 0, 0}, {"Integer", 0, 0},
        {"AutoInc", 0, 0}, {"Float", 0, 0},      {"Currency", 0, 0},    {"BCD", 0, 2},      {"BCD", 20, 4},
        {"Bytes", 8, 0},   {"Time", 0, 0},       {"Timestamp", 0, 0},   {"Word", 0, 0},     {"VarBytes", 12, 0},
        {"LargeInt", 0, 0}};
    Layout layout;
    int number = 0;
    for (const FieldShape& shape : kShapes) {
        db::TFieldDefinition f;
        std::uint8_t type = 0, subtype = 0;
        if (!db::FieldTypeFromName(shape.type, type, subtype)) std::abort();
        f.SetName("F" + std::to_string(++number));
        f.SetType(type);
        f.SetSubtype(subtype);
        f.SetDeclaredSize(shape.size);
        f.SetDeclaredDecimals(shape.decimals);
        layout.fields.push_back(f);
    }
    layout.recordLength = db::LayoutFields(layout.fields, "FUZZ");
    return layout;
}

// Text -> data -> canonical text must be a fixed point after one step.
void CheckCanonical(const db::TFieldDefinition& field, const std::string& text) {
    const std::optional<std::string> data = db::FieldValueFromText(field, text);
    if (!data) return;
    const std::string canonical = db::FieldValueToText(field, *data);
    const std::optional<std::string> again = db::FieldValueFromText(field, canonical);
    if (!again || db::FieldValueToText(field, *again) != canonical) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Layout layout = MakeLayout();
    const std::uint8_t flags = fuzz::TakeFlags(data, size);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(layout.recordLength), 0);
    try {
        if ((flags & 1) == 0) {
            std::memcpy(record.data(), data, std::min(size, record.size()));
            for (const db::TFieldDefinition& field : layout.fields) {
                const std::optional<std::string> value = db::GetField(field, record.data());
                if (!value || field.Type() == db::kTypeBlob) continue;
                CheckCanonical(field, db::FieldValueToText(field, *value));
            }
        } else {
            const std::vector<std::string> texts =
                fuzz::SplitInput(std::string_view(reinterpret_cast<const char*>(data), size), "\t");
            for (std::size_t i = 0; i < layout.fields.size(); ++i) {
                const db::TFieldDefinition& field = layout.fields[i];
                const std::string& text = texts[i % texts.size()];
                (void)db::ValidateValueText(text, field.Type(), field.Subtype());
                CheckCanonical(field, text);
                if (field.Type() == db::kTypeBlob) continue;
                db::SetField(field, record.data(), db::FieldValueFromText(field, text));
                if (const auto stored = db::GetField(field, record.data())) (void)db::FieldValueToText(field, *stored);
            }
            (void)db::ParseDateText(texts[0]);
            (void)db::ParseTimeText(texts[0]);
        }
        (void)db::RecordHash(layout.fields, record.data(), record.size());
    } catch (const base::Exception&) {
    }
    return 0;
}
