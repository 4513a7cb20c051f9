/*
 * Manages the tables that one session has open in a database directory, and creates and deletes
 * table files there. The constructor uses the process-wide memory environment for the database
 * named Memory and the system environment for any other. It opens the directory lock file only in
 * the second case. OpenTable and CloseTable share the sorted tables_ vector and each table's
 * OpenCount, so repeated opens of one name reuse a single TDataTable and the last close removes
 * and closes it. CreateTable checks every parameter and field before it writes any file.
 * DeleteTable refuses a table this session holds and probes the others with an exclusive open.
 */
#include "db/engine/data_directory.h"

#include <algorithm>

#include "base/date_time.h"
#include "base/text.h"
#include "db/engine/field_text.h"
#include "db/engine/storage_session.h"
#include "db/engine/table_locale.h"
#include "platform/memory_environment.h"

namespace db {

// The name is trimmed and compared without regard to case, so " memory " also selects the
// in-memory database.
bool IsMemoryDatabase(const std::string& databaseName) { return base::SameText(base::Trim(databaseName), "Memory"); }

// InMemory compares addresses with this object, so every call must return the same instance; it is
// created on the first call and never deleted.
platform::Environment& MemoryDatabaseEnvironment() {
    // Lives as long as the process, as the tables of the memory database do.
    static platform::InMemoryEnvironment* const environment = new platform::InMemoryEnvironment;
    return *environment;
}

// environment_ reads databaseName_ rather than the moved-from parameter; this works because
// databaseName_ is initialised first, in declaration order.
TDataDirectory::TDataDirectory(std::string databaseName, std::string path, const TStorageSession& session)
    : databaseName_(std::move(databaseName)),
      path_(std::move(path)),
      session_(session),
      environment_(IsMemoryDatabase(databaseName_) ? MemoryDatabaseEnvironment() : platform::SystemEnvironment()),
      locks_(path_, session.Engine(), environment_) {
    if (!InMemory()) locks_.Open();
}

TDataDirectory::~TDataDirectory() = default;

namespace {

// tables_ is kept sorted by this key, so " orders" and "Orders" find the same entry.
std::string TableKey(const std::string& name) { return base::UpperCase(base::Trim(name)); }

}  // namespace

TDataTable& TDataDirectory::OpenTable(const std::string& tableName, bool exclusive) {
    // A trailing data extension is stripped in any case, so a name with or without it opens the
    // same table.
    const std::string name = TableBaseName(tableName, session_.Engine().TableDataExtension);
    const std::string key = TableKey(name);
    // Binary search for the first table whose key is not less than key; the comparator recomputes
    // TableKey on each probe.
    auto it = std::lower_bound(tables_.begin(), tables_.end(), key,
                               [](const auto& t, const std::string& k) { return TableKey(t->Name()) < k; });
    if (it != tables_.end() && TableKey((*it)->Name()) == key) {
        TDataTable& table = **it;
        // Shared opens only raise the count: two shared opens give OpenCount 2. A shared open
        // followed by an exclusive one, or the other way round, raises TABULA_OSEACCES and leaves
        // the count as it was.
        if (table.OpenCount > 0 && (exclusive || table.Exclusive()))
            RaiseTableError(TABULA_OSEACCES, table.Site());
        ++table.OpenCount;
        return table;
    }
    // In-memory tables get no lock pointer. The read-only flag comes from the directory locks.
    auto table = std::make_unique<TDataTable>(name, path_, InMemory() ? nullptr : &locks_, locks_.ReadOnly(), session_,
                                              environment_);
    // Open runs before insertion, so if it throws, the unique_ptr destroys the table and tables_
    // is unchanged.
    table->Open(exclusive);
    table->OpenCount = 1;
    // Inserting at the lower_bound position keeps tables_ sorted. The returned reference stays
    // valid across reallocation because each table lives on the heap.
    return **tables_.insert(it, std::move(table));
}

void TDataDirectory::CloseTable(TDataTable& table) {
    // Nonzero after the decrement means other opens still share the table.
    if (--table.OpenCount > 0) return;
    // Found by address, not by name.
    auto it = std::find_if(tables_.begin(), tables_.end(), [&](const auto& t) { return t.get() == &table; });
    if (it == tables_.end()) return;
    // The table leaves tables_ before Close runs, so it is no longer listed even if Close throws;
    // owned then destroys it.
    std::unique_ptr<TDataTable> owned = std::move(*it);
    tables_.erase(it);
    owned->Close();
}

namespace {

[[noreturn]] void FailField(std::uint16_t code, const std::string& table, const std::string& field) {
    EngineErrorContext c;
    c.Table = table;
    c.Field = field;
    throw ETabulaEngineError(code, c);
}

// Checks and normalises the fields of a new table, in the order the errors
// are meant to be found.
void PrepareFields(std::vector<TFieldDefinition>& fields, const std::string& table) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        TFieldDefinition& f = fields[i];
        // Number 0 means unnumbered, so the field takes its position plus one: the third field
        // becomes 3.
        if (f.Number() == 0) f.SetNumber(static_cast<int>(i + 1));
        // The trimmed, truncated name is stored before any check, and it is the name that error
        // reports carry.
        const std::string name = base::Trim(f.Name()).substr(0, kMaxFieldNameLength);
        f.SetName(name);
        // RecordID and RecordHash are refused in any case.
        if (name.empty() || base::SameText(name, "RecordID") || base::SameText(name, "RecordHash") ||
            !ValidNameStart(name) || DuplicateFieldName(fields, i))
            FailField(TABULA_INVALIDFIELDNAME, table, name);
        // Numbers are compared only with earlier fields. For example, if field 1 is given number 2
        // and field 2 is unnumbered, field 2 becomes 2 and fails here.
        for (std::size_t j = 0; j < i; ++j)
            if (fields[j].Number() == f.Number()) FailField(TABULA_INVALIDFLDTYPE, table, name);
        if (FieldTypeName(f.Type(), f.Subtype()) == "Unknown") FailField(TABULA_INVALIDFLDTYPE, table, name);
        // GUID strings always get size 38, whatever size was given, before the size check below.
        if (f.Type() == kTypeString && f.Subtype() == kSubtypeGuid) f.SetDeclaredSize(38);
        // String-like fields need a size from 1 to their maximum.
        if (f.IsStringLike() && (f.DeclaredSize() == 0 || f.DeclaredSize() > f.MaxDeclaredSize()))
            FailField(TABULA_INVALIDFLDTYPE, table, name);
        // The default, minimum and maximum texts must each be valid for the field's type and
        // subtype.
        if (!ValidateValueText(f.DefaultText(), f.Type(), f.Subtype()) ||
            !ValidateValueText(f.MinimumText(), f.Type(), f.Subtype()) ||
            !ValidateValueText(f.MaximumText(), f.Type(), f.Subtype()))
            FailField(TABULA_INVALIDVCHKSTRUCT, table, name);
        // A nonzero compression level is allowed only on BLOB fields, and only up to 9.
        if (f.Compression() != 0 && (!f.IsBlob() || f.Compression() > 9)) FailField(TABULA_INVALIDFLDTYPE, table, name);
        // Decimals are kept only for BCD fields and sizes only for string-like ones, so the
        // physical width is computed from normalised values.
        if (f.Type() != kTypeBCD) f.SetDeclaredDecimals(0);
        if (!f.IsStringLike()) f.SetDeclaredSize(0);
        f.ClearRunTimePart();
        f.ComputePhysicalWidth();
    }
}

}  // namespace

void TDataDirectory::CreateTable(const std::string& tableName, std::vector<TFieldDefinition> fields,
                                 const TableCreateParams& params) {
    const EngineSettings& settings = session_.Engine();
    const std::string name = TableBaseName(tableName, settings.TableDataExtension);
    const TableErrorSite site{name, path_};
    // A read-only directory gives TABULA_OSEACCES when it exists and TABULA_OSENOENT when it does
    // not.
    if (ReadOnly() && !InMemory())
        RaiseTableError(environment_.DirectoryExists(path_) ? TABULA_OSEACCES : TABULA_OSENOENT, site);
    // The password must not be blank and may have at most 128 characters.
    if (params.Encrypted && (base::Trim(params.Password).empty() || params.Password.size() > 128))
        RaiseTableError(TABULA_INVALIDPASSWORD, site);
    if (!IsLocaleInstalled(params.LocaleId)) RaiseTableError(TABULA_CANNOTLOADLDDRV, site);
    if (fields.empty() || fields.size() > static_cast<std::size_t>(kMaxFields)) RaiseTableError(TABULA_FLDLIMIT, site);
    // Sizes outside the range fail here; those inside are later rounded up to a multiple of 8, so
    // a page size of 1025 is stored as 1032.
    if (params.IndexPageSize < 1024 || params.IndexPageSize > 16384) RaiseTableError(TABULA_INDEXLIMIT, site);
    if (params.BlobBlockSize < 64 || params.BlobBlockSize > 65536) RaiseTableError(TABULA_BLOBLIMIT, site);
    PrepareFields(fields, name);
    const int recordLength = LayoutFields(fields, name);

    const std::string dataName = TableFileName(path_, name, settings.TableDataExtension, settings.TableDataExtension);
    const std::string indexName = TableFileName(path_, name, settings.TableDataExtension, settings.TableIndexExtension);
    const std::string blobName = TableFileName(path_, name, settings.TableDataExtension, settings.TableBlobExtension);
    // Only the data file decides whether the table exists. This check comes after validation, so
    // bad fields are reported first.
    if (EngineFileExists(dataName, environment_)) RaiseTableError(TABULA_TABLEEXISTS, site);

    std::unique_ptr<TablePassword> password;
    if (params.Encrypted) password = std::make_unique<TablePassword>(params.Password);
    int blobs = 0;
    for (const TFieldDefinition& f : fields) blobs += f.IsBlob() ? 1 : 0;

    TDataHeader h;
    h.SetVersion(kTableVersion);
    h.SetSignature(Md5(settings.EngineSignature));
    h.SetNextRecordNumber(1);
    // A negative value, such as the default -1, stores 0.
    h.SetLastAutoInc(params.LastAutoInc < 0 ? 0 : static_cast<std::uint32_t>(params.LastAutoInc));
    h.SetRecordLength(static_cast<std::uint16_t>(recordLength));
    h.SetFieldCount(static_cast<std::uint16_t>(fields.size()));
    h.SetBlobFieldCount(static_cast<std::int16_t>(blobs));
    h.SetBlobBlockSize(static_cast<std::uint32_t>(RoundUpTo8(static_cast<int>(params.BlobBlockSize))));
    h.SetIndexPageSize(static_cast<std::uint32_t>(RoundUpTo8(static_cast<int>(params.IndexPageSize))));
    h.StampLastUpdate();
    // Cut to the 100 characters the header can hold.
    h.SetDescription(params.Description.substr(0, 100));
    h.SetEncrypted(params.Encrypted ? 1 : 0);
    // A check value is written only for an encrypted table.
    if (password) h.SetCheckValue(PasswordCheckValue(*password));
    h.SetLocaleId(params.LocaleId);
    h.SetUserMajorVersion(params.UserMajorVersion);
    h.SetUserMinorVersion(params.UserMinorVersion);

    // Nothing is left half made: a failure removes the files written so far.
    std::vector<std::string> written;
    try {
        {
            // Each file object lives in its own scope, so it ends before the next file is made and
            // before the catch handler deletes files.
            TEngineFile file(site, environment_);
            file.Create(dataName);
            // The name is recorded right after Create, so a later failed write still removes the
            // file; a Create that fails records nothing.
            written.push_back(dataName);
            TTableDataFile::WriteNewFile(file, h, fields, password.get());
        }
        {
            TEngineFile file(site, environment_);
            file.Create(indexName);
            written.push_back(indexName);
            TIndexFile::WriteNewFile(file, settings.EngineSignature, password.get());
        }
        // A BLOB file is made only when some field is a BLOB, just as TDataTable::Open opens one
        // only then.
        if (blobs > 0) {
            TEngineFile file(site, environment_);
            file.Create(blobName);
            written.push_back(blobName);
            TBlobFile::WriteNewFile(file, settings.EngineSignature, password.get());
        }
    } catch (...) {
        // Every file written so far is deleted and the original exception is rethrown.
        for (const std::string& f : written) DeleteEngineFile(f, environment_);
        throw;
    }
}

bool TDataDirectory::TableExists(const std::string& tableName) const {
    const EngineSettings& settings = session_.Engine();
    // Only the data file is checked; TableFileName strips any data extension from tableName.
    return EngineFileExists(TableFileName(path_, tableName, settings.TableDataExtension, settings.TableDataExtension),
                            environment_);
}

void TDataDirectory::DeleteTable(const std::string& tableName) {
    const EngineSettings& settings = session_.Engine();
    const std::string name = TableBaseName(tableName, settings.TableDataExtension);
    const TableErrorSite site{name, path_};
    const std::string key = TableKey(name);
    // Any open of this table by this session, shared or exclusive, blocks the delete.
    for (const auto& t : tables_)
        if (TableKey(t->Name()) == key) RaiseTableError(TABULA_OSEACCES, site);
    // An exclusive open proves that nobody, in this process or another, has
    // the table open; it is closed again just before the files go.
    const std::string dataName = TableFileName(path_, name, settings.TableDataExtension, settings.TableDataExtension);
    {
        TEngineFile probe(site, environment_);
        // The probe opens the file exclusively and closes it at the end of the scope; an error
        // from Open propagates and nothing is deleted.
        probe.Open(dataName, true);
    }
    // The results are ignored because the BLOB file, and perhaps the index file, may not exist.
    for (const std::string& ext : {settings.TableIndexExtension, settings.TableBlobExtension})
        DeleteEngineFile(TableFileName(path_, name, settings.TableDataExtension, ext), environment_);
    // Only failing to delete the data file is an error.
    if (!DeleteEngineFile(dataName, environment_)) RaiseTableError(TABULA_OSEACCES, site);
}

}  // namespace db
