/*
 * Checks a table's field definitions and header against two tables of rules, each rule being a
 * test, a message and an optional repair. The field rules run per field in order, using the slot
 * offset each field should have as worked out from the widths of the fields before it. The table
 * rules then compare the header with the record length that layout gives and with the file size.
 * HeaderFollowsRules is the read-only check used at open: it applies only AtOpen rules and stops
 * at the first broken one. ApplyHeaderRules runs every rule, reports each broken one to the log
 * and, with repair, applies the fixes in place.
 */
#include "db/engine/table_header_rules.h"

#include "base/text.h"
#include "db/engine/field_text.h"

namespace db {

bool ValidDeclaredSize(const TFieldDefinition& f) {
    // String-like fields may not exceed their type's maximum, and every type other than
    // string-like and BCD must declare a size of 0.
    if (f.IsStringLike()) return f.DeclaredSize() <= f.MaxDeclaredSize();
    // A BCD field may hold its precision in the declared size.
    if (f.Type() == kTypeBCD) return f.DeclaredSize() <= 32;
    return f.DeclaredSize() == 0;
}

bool DuplicateFieldName(const FieldList& fields, std::size_t index) {
    // Names are trimmed before comparing, so names that differ only in surrounding blanks collide.
    // Both fields of a duplicate pair are reported, since each one finds the other.
    const std::string name = base::Trim(fields[index].Name());
    for (std::size_t j = 0; j < fields.size(); ++j)
        if (j != index && base::SameText(base::Trim(fields[j].Name()), name)) return true;
    return false;
}

namespace {

enum class Repair { Fixed, CannotBeFixed };

const std::string kInHeader = " in table header";

// One field definition under check, and where the layout of the fields
// before it puts its slot.
struct FieldAt {
    const FieldList& fields;
    std::size_t index;
    // slotOffset is where the field's slot should start, summed from the fields before it, and not
    // the offset stored in the definition.
    int slotOffset;
    const TFieldDefinition& Field() const { return fields[index]; }
    int Number() const { return static_cast<int>(index) + 1; }
    std::string Name() const { return Field().Name(); }
};

// A rule of one field definition: when it is broken, the message, and the
// repair (none: it cannot be fixed). Rules with AtOpen are part of the
// strict check made when a table is opened, which refuses the table when
// any of them is broken.
struct FieldRule {
    bool AtOpen;
    bool (*Broken)(const FieldAt&);
    std::string (*Message)(const FieldAt&);
    // Fix is null for a rule that cannot be repaired, and the outcome is then reported as
    // CannotBeFixed.
    Repair (*Fix)(TFieldDefinition&, const FieldAt&);
};

std::string LengthMessage(const FieldAt& c) {
    return "Invalid field length for field " + c.Name() + kInHeader + " (" + base::IntToStr(c.Field().DeclaredSize()) +
           ")";
}

// In the order verification reports them.
const FieldRule kFieldRules[] = {
    {true, [](const FieldAt& c) { return base::Trim(c.Name()).empty(); },
     [](const FieldAt& c) { return "Invalid field name (blank) for field # " + base::IntToStr(c.Number()) + kInHeader; },
     [](TFieldDefinition& f, const FieldAt& c) {
         // The number is the field's 1-based position, so a blank name on field 3 becomes
         // Repaired_Fld3.
         f.SetName("Repaired_Fld" + base::IntToStr(c.Number()));
         return Repair::Fixed;
     }},
    {true, [](const FieldAt& c) { return !ValidNameStart(c.Name()); },
     [](const FieldAt& c) { return "Invalid field name (first character) for field " + c.Name() + kInHeader; },
     [](TFieldDefinition& f, const FieldAt&) {
         // An underscore goes in front and the result is cut to kMaxFieldNameLength, so a name
         // already at the limit loses its last character.
         f.SetName(("_" + f.Name()).substr(0, kMaxFieldNameLength));
         return Repair::Fixed;
     }},
    {true, [](const FieldAt& c) { return c.Field().StoredNameLength() > kMaxFieldNameLength; },
     [](const FieldAt& c) { return "Invalid field name (too long) for field " + c.Name() + kInHeader; },
     [](TFieldDefinition& f, const FieldAt&) {
         f.SetName(f.Name());  // the name as read is already cut to 60
         return Repair::Fixed;
     }},
    {true, [](const FieldAt& c) { return DuplicateFieldName(c.fields, c.index); },
     [](const FieldAt& c) { return "Invalid field name (duplicate) for field " + c.Name() + kInHeader; },
     [](TFieldDefinition& f, const FieldAt& c) {
         // A duplicate gets its field number in front: field 2 named Amount becomes 2Amount, cut
         // to the length limit.
         f.SetName((base::IntToStr(c.Number()) + f.Name()).substr(0, kMaxFieldNameLength));
         return Repair::Fixed;
     }},
    {true, [](const FieldAt& c) { return c.Field().Type() == kTypeUnknown; },
     [](const FieldAt& c) { return "Invalid field data type (Unknown) for field " + c.Name() + kInHeader; },
     nullptr},
    // String, Bytes and VarBytes: too long a size is clamped; a size of 0
    // cannot be fixed, yet opening allows it.
    {true, [](const FieldAt& c) { return c.Field().IsStringLike() && c.Field().DeclaredSize() > c.Field().MaxDeclaredSize(); },
     LengthMessage,
     [](TFieldDefinition& f, const FieldAt&) {
         f.SetDeclaredSize(f.MaxDeclaredSize());
         return Repair::Fixed;
     }},
    {false, [](const FieldAt& c) { return c.Field().IsStringLike() && c.Field().DeclaredSize() == 0; }, LengthMessage,
     nullptr},
    {true, [](const FieldAt& c) { return !c.Field().IsStringLike() && !ValidDeclaredSize(c.Field()); },
     [](const FieldAt& c) { return "Invalid field length for field " + c.Name() + kInHeader; },
     [](TFieldDefinition& f, const FieldAt&) {
         // Non-string types that declared a size fall back to 0; this includes a BCD size above
         // 32.
         f.SetDeclaredSize(0);
         return Repair::Fixed;
     }},
    {true,
     [](const FieldAt& c) {
         const TFieldDefinition& f = c.Field();
         return !ValidateValueText(f.DefaultText(), f.Type(), f.Subtype());
     },
     [](const FieldAt& c) { return "Invalid default value for field " + c.Name() + kInHeader; },
     [](TFieldDefinition& f, const FieldAt&) {
         // A bad default text is cleared rather than corrected, and the minimum and maximum
         // repairs below do the same.
         f.SetDefaultText("");
         return Repair::Fixed;
     }},
    {true,
     [](const FieldAt& c) {
         const TFieldDefinition& f = c.Field();
         return !ValidateValueText(f.MinimumText(), f.Type(), f.Subtype());
     },
     [](const FieldAt& c) { return "Invalid minimum value for field " + c.Name() + kInHeader; },
     [](TFieldDefinition& f, const FieldAt&) {
         f.SetMinimumText("");
         return Repair::Fixed;
     }},
    {true,
     [](const FieldAt& c) {
         const TFieldDefinition& f = c.Field();
         return !ValidateValueText(f.MaximumText(), f.Type(), f.Subtype());
     },
     [](const FieldAt& c) { return "Invalid maximum value for field " + c.Name() + kInHeader; },
     [](TFieldDefinition& f, const FieldAt&) {
         f.SetMaximumText("");
         return Repair::Fixed;
     }},
    {true, [](const FieldAt& c) { return c.Field().DeclaredDecimals() != 0 && c.Field().Type() != kTypeBCD; },
     [](const FieldAt& c) { return "Invalid field decimals for field " + c.Name() + kInHeader; },
     [](TFieldDefinition& f, const FieldAt&) {
         // Only BCD fields may carry decimals, so any other type has them set to 0.
         f.SetDeclaredDecimals(0);
         return Repair::Fixed;
     }},
    {true, [](const FieldAt& c) { return c.Field().SlotOffset() != c.slotOffset; },
     [](const FieldAt& c) { return "Invalid field offset for field " + c.Name() + kInHeader; },
     [](TFieldDefinition& f, const FieldAt& c) {
         // The stored offset is replaced with the one that the layout of the preceding fields
         // gives.
         f.SetSlotOffset(c.slotOffset);
         return Repair::Fixed;
     }},
    {true, [](const FieldAt& c) { return c.Field().Number() != c.Number(); },
     [](const FieldAt& c) { return "Invalid field number for field " + c.Name() + kInHeader; },
     [](TFieldDefinition& f, const FieldAt& c) {
         // Field numbers must equal their 1-based position in the list.
         f.SetNumber(c.Number());
         return Repair::Fixed;
     }},
};

// The header against the layout of the fields and the size of the file.
struct TableAt {
    const TDataHeader& header;
    const FieldList& fields;
    int layoutLength;         // the record length the field layout gives
    std::uint64_t firstRecord;
    std::uint64_t area;       // the file's bytes from the first record on
    // The header's record length, or the layout's when the header has none.
    std::uint64_t RecordLength() const {
        // Falls back to the layout length when the header stores 0, so Records and the alignment
        // rule do not divide by a stored 0.
        return header.RecordLength() ? header.RecordLength() : static_cast<std::uint64_t>(layoutLength);
    }
    // Counts whole records only: 1000 bytes of 48-byte records give 20.
    std::uint64_t Records() const { return area / RecordLength(); }
};

struct TableRule {
    bool AtOpen;
    bool (*Broken)(const TableAt&);
    const char* Message;
    Repair (*Fix)(TDataHeader&, const TEngineFile&, const TableAt&);
};

int BlobFieldCount(const FieldList& fields) {
    int blobs = 0;
    for (const TFieldDefinition& f : fields) blobs += f.IsBlob() ? 1 : 0;
    return blobs;
}

// In the order verification reports them, after the field rules.
const TableRule kTableRules[] = {
    {true, [](const TableAt& t) { return t.layoutLength != t.header.RecordLength(); },
     "Invalid physical record length in table header",
     [](TDataHeader& h, const TEngineFile&, const TableAt& t) {
         // A layout of 65 535 bytes or more has no record length to store.
         if (t.layoutLength >= kMaxRecordLength) return Repair::CannotBeFixed;
         // Repair stores the layout's record length in the 16-bit header field. Layouts too long
         // for it are reported as not fixable.
         h.SetRecordLength(static_cast<std::uint16_t>(t.layoutLength));
         return Repair::Fixed;
     }},
    {true, [](const TableAt& t) { return t.area % t.RecordLength() != 0; },
     "Physical records not aligned on even record size boundaries",
     [](TDataHeader&, const TEngineFile& file, const TableAt& t) {
         // The file is cut back to whole records. With 1000 bytes past the first record and a
         // 48-byte length, 40 bytes (1000 % 48) are cut, leaving 960.
         file.SetSize(t.firstRecord + t.area - t.area % t.RecordLength());
         return Repair::Fixed;
     }},
    {true,
     [](const TableAt& t) {
         // NextRecordNumber must be one past the record count that the file size gives. Both sides
         // are widened to 64 bits before comparing.
         return static_cast<std::int64_t>(t.header.NextRecordNumber()) != static_cast<std::int64_t>(t.Records() + 1);
     },
     "Physical record count not correct",
     [](TDataHeader& h, const TEngineFile&, const TableAt& t) {
         // With 20 whole records, the header gets 21.
         h.SetNextRecordNumber(static_cast<std::int32_t>(t.Records() + 1));
         return Repair::Fixed;
     }},
    {true,
     [](const TableAt& t) {
         // FirstFree may be 0 or any record number up to the last record, but never negative or
         // past the end.
         return t.header.FirstFree() < 0 || t.header.FirstFree() > static_cast<std::int64_t>(t.Records());
     },
     "Invalid next free record pointer",
     [](TDataHeader& h, const TEngineFile&, const TableAt&) {
         // Repair sets the first-free pointer to 0.
         h.SetFirstFree(0);
         return Repair::Fixed;
     }},
    {false, [](const TableAt& t) { return BlobFieldCount(t.fields) != t.header.BlobFieldCount(); },
     "Invalid BLOB field count in table header",
     [](TDataHeader& h, const TEngineFile&, const TableAt& t) {
         // Checked only by verification, since opening ignores a wrong BLOB count. Repair stores
         // the count found in the fields.
         h.SetBlobFieldCount(static_cast<std::int16_t>(BlobFieldCount(t.fields)));
         return Repair::Fixed;
     }},
};

// Where the layout puts the slot after f's: each slot follows the one
// before, from offset 25, as wide as its type, subtype and size make it.
int NextSlotOffset(int offset, const TFieldDefinition& f) {
    // A field at offset 25 with physical width 4 puts the next slot at 30, one byte past its
    // width.
    return offset + PhysicalWidthOf(f.Type(), f.Subtype(), f.DeclaredSize()) + 1;
}

TableAt TableFacts(const TDataHeader& header, const FieldList& fields, int slotEnd, const TEngineFile& file) {
    // The first record offset uses the header's field count, not the size of the list.
    const std::uint64_t first = kHeaderSize + kFieldDefinitionSize * header.FieldCount();
    const std::uint64_t size = file.Size();
    // The end of the last slot is rounded up to a multiple of 8 (45 gives 48). A file shorter than
    // the first record offset gives an area of 0.
    return TableAt{header, fields, RoundUpTo8(slotEnd), first, size > first ? size - first : 0};
}

std::string RepairEnding(Repair outcome) {
    return outcome == Repair::Fixed ? ", error fixed" : ", error cannot be fixed";
}

}  // namespace

bool HeaderFollowsRules(const TDataHeader& header, const FieldList& fields, const TEngineFile& file) {
    int offset = kFirstSlotOffset;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldAt at{fields, i, offset};
        for (const FieldRule& rule : kFieldRules)
            if (rule.AtOpen && rule.Broken(at)) return false;
        offset = NextSlotOffset(offset, fields[i]);
    }
    const TableAt table = TableFacts(header, fields, offset, file);
    for (const TableRule& rule : kTableRules)
        if (rule.AtOpen && rule.Broken(table)) return false;
    return true;
}

bool ApplyHeaderRules(TDataHeader& header, FieldList& fields, const TEngineFile& file, bool repair,
                      const VerifyLog& log) {
    bool clean = true;
    // Any broken rule makes the result false, even one that was fixed. The outcome text is
    // appended only when repairing.
    auto report = [&](std::string message, Repair outcome) {
        clean = false;
        if (repair) message += RepairEnding(outcome);
        if (log) log(message);
    };
    int offset = kFirstSlotOffset;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        for (const FieldRule& rule : kFieldRules) {
            // FieldAt is rebuilt for every rule and reads fields[i] as it is now, so a later rule
            // sees an earlier repair. For example, a blank name becomes Repaired_Fld3 before the
            // first-character rule looks at it.
            const FieldAt at{fields, i, offset};
            if (!rule.Broken(at)) continue;
            std::string message = rule.Message(at);
            // Without repair, or for a rule with no Fix, the outcome is CannotBeFixed and the
            // field is left unchanged.
            const Repair outcome = !repair || !rule.Fix ? Repair::CannotBeFixed : rule.Fix(fields[i], at);
            report(std::move(message), outcome);
        }
        // The width is recomputed after repairs so the next field's expected offset follows a
        // clamped or zeroed size.
        if (repair) fields[i].ComputePhysicalWidth();
        offset = NextSlotOffset(offset, fields[i]);
    }
    for (const TableRule& rule : kTableRules) {
        // Facts again for every rule: a repair may have changed the header.
        const TableAt table = TableFacts(header, fields, offset, file);
        if (!rule.Broken(table)) continue;
        // Table rules run even when field rules failed. With repair, a fixed record length is what
        // the alignment and count rules that follow measure by.
        report(rule.Message, !repair || !rule.Fix ? Repair::CannotBeFixed : rule.Fix(header, file, table));
    }
    return clean;
}

}  // namespace db
