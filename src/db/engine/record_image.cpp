/*
 * Finds fields by name, reads and writes one field slot of a record image through its null flag
 * and data bytes, and computes the record checksum. SetField normalizes strings through StoredText
 * before copying them. RecordHash and SlotsFitRecord both walk the field list and measure each
 * slot as one flag byte plus the physical width, starting at the slot offset.
 */
#include "db/engine/record_image.h"

#include <cstring>

#include "base/text.h"
#include "db/engine/table_locale.h"

namespace db {

const TFieldDefinition* FindField(const FieldList& fields, const std::string& name) {
    // The pseudo names are checked first, so a stored field named RecordID or RecordHash is never
    // returned.
    if (base::SameText(name, "RecordID")) return &RecordIdDefinition();
    if (base::SameText(name, "RecordHash")) return &RecordHashDefinition();
    // Names compare ignoring case with the Windows-1252 letters included.
    const std::string wanted = AnsiUpperCase(name);
    for (const TFieldDefinition& f : fields)
        if (AnsiUpperCase(f.Name()) == wanted) return &f;
    return nullptr;
}

std::optional<std::string> GetField(const TFieldDefinition& field, const std::uint8_t* record) {
    const int offset = field.SlotOffset();
    if (field.IsPseudo())
        return std::string(reinterpret_cast<const char*>(record + offset), field.PhysicalWidth());
    if (record[offset] == 0) return std::nullopt;
    const int width = field.IsBlob() ? 4 : field.PhysicalWidth();
    return std::string(reinterpret_cast<const char*>(record + offset + 1), width);
}

namespace {

std::string StoredText(const TFieldDefinition& field, const std::string& value) {
    // Text keeps at most width - 1 bytes and stops at the first zero byte, so the zero-filled slot
    // always ends with at least one zero byte.
    const std::size_t limit = static_cast<std::size_t>(field.PhysicalWidth() > 0 ? field.PhysicalWidth() - 1 : 0);
    std::string text = value.substr(0, std::min(limit, value.find('\0') == std::string::npos
                                                            ? value.size()
                                                            : value.find('\0')));
    // Wide strings skip the zero-byte cut above: the value is cut to an even length, then trailing
    // blank pairs and after them trailing zero pairs are removed; for example "A\0 \0" becomes
    // "A\0".
    if (field.Subtype() == kSubtypeWideString) {
        // Two bytes per character: trailing blanks are blank characters.
        text = value.substr(0, std::min(limit, value.size()) / 2 * 2);
        while (text.size() >= 2 && text[text.size() - 2] == ' ' && text.back() == '\0') text.resize(text.size() - 2);
        while (text.size() >= 2 && text[text.size() - 2] == '\0' && text.back() == '\0') text.resize(text.size() - 2);
        return text;
    }
    if (field.Subtype() != kSubtypeFixedChar) text = base::TrimRight(text);
    if (field.CharCase() == 1) text = AnsiLowerCase(text);
    if (field.CharCase() == 2) text = AnsiUpperCase(text);
    return text;
}

}  // namespace

void SetField(const TFieldDefinition& field, std::uint8_t* record, const std::optional<std::string>& value) {
    if (field.IsPseudo() || field.Computed()) return;
    const int offset = field.SlotOffset();
    std::uint8_t* flag = record + offset;
    std::uint8_t* data = flag + 1;
    const std::size_t width = static_cast<std::size_t>(field.PhysicalWidth());
    if (!value) {
        std::memset(data, 0, field.IsBlob() ? 4 : width);
        *flag = 0;
        return;
    }
    if (field.Type() == kTypeString) {
        std::memset(data, 0, width);
        const std::string text = StoredText(field, *value);
        std::memcpy(data, text.data(), text.size());
        *flag = text.empty() ? 0 : 1;
        return;
    }
    if (field.IsBlob()) {
        std::uint8_t block[4] = {};
        std::memcpy(block, value->data(), std::min<std::size_t>(4, value->size()));
        std::memcpy(data, block, 4);
        *flag = (block[0] | block[1] | block[2] | block[3]) != 0 ? 1 : 0;
        return;
    }
    std::memset(data, 0, width);
    std::memcpy(data, value->data(), std::min(width, value->size()));
    if (field.Type() == kTypeBoolean) {
        // Example: the bytes 02 00 are stored as 01 00; either byte being nonzero counts as true.
        const bool truth = data[0] != 0 || data[1] != 0;
        data[0] = truth ? 1 : 0;
        data[1] = 0;
    }
    *flag = 1;
}

bool HasBlobFields(const FieldList& fields) {
    for (const TFieldDefinition& f : fields)
        if (f.IsBlob()) return true;
    return false;
}

bool SlotsFitRecord(const FieldList& fields, std::size_t recordLength) {
    if (recordLength < static_cast<std::size_t>(kFirstSlotOffset)) return false;
    for (const TFieldDefinition& f : fields) {
        if (f.Computed()) continue;
        // Example: a slot at offset 25 with width 8 ends at 34, so any record length below 34
        // fails.
        const std::size_t end = static_cast<std::size_t>(f.SlotOffset()) + 1 + static_cast<std::size_t>(f.PhysicalWidth());
        if (end > recordLength) return false;
    }
    return true;
}

Digest RecordHash(const FieldList& fields, const std::uint8_t* record, std::size_t recordLength) {
    // A record with no room for field slots hashes as MD5 of empty input.
    if (recordLength <= static_cast<std::size_t>(kFirstSlotOffset)) return Md5("", 0);
    if (!HasBlobFields(fields))
        return Md5(record + kFirstSlotOffset, recordLength - kFirstSlotOffset);
    // BLOB slots, computed slots and padding stay zero in the copy, so changing a BLOB's block
    // number leaves the hash unchanged; the hashed length is still the full record length.
    std::vector<std::uint8_t> copy(recordLength, 0);
    for (const TFieldDefinition& f : fields) {
        if (f.IsBlob() || f.Computed()) continue;
        const std::size_t start = static_cast<std::size_t>(f.SlotOffset());
        const std::size_t end = std::min(recordLength, start + 1 + static_cast<std::size_t>(f.PhysicalWidth()));
        if (start < end) std::memcpy(copy.data() + start, record + start, end - start);
    }
    return Md5(copy.data() + kFirstSlotOffset, recordLength - kFirstSlotOffset);
}

}  // namespace db
