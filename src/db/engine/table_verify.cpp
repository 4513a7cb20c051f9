/*
 * Verifies and, when asked, repairs a table by opening its data, BLOB and index files in turn and
 * running each one's check. The header is checked first, so the record pass can rely on its record
 * length, record count and last record ID. The BLOB file's block count then bounds the BLOB
 * references found in records. The index and BLOB files are loaded with the password and sizes
 * taken from the data file, so the data file must be loaded before them.
 */
#include "db/engine/table_verify.h"

#include <cstring>
#include <memory>

#include "base/paths.h"
#include "base/text.h"
#include "db/engine/data_table.h"
#include "db/engine/index_file.h"
#include "db/engine/storage_session.h"

namespace db {
namespace {

// Records, then the free chain; the layout must be sound to read them.
// blobBlocks is the BLOB file's block count (BLOB references must lie in it).
bool VerifyRecords(TTableDataFile& data, std::int64_t blobBlocks, bool repair, const VerifyLog& log) {
    bool clean = true;
    auto report = [&](const std::string& m) {
        clean = false;
        if (log) log(m);
    };
    const std::string fixed = repair ? ", error fixed" : "";
    // A damaged record length (0, or too short for the slots) already had
    // its message; records read through it would be read past their end.
    if (!SlotsFitRecord(data.Fields(), static_cast<std::size_t>(data.RecordLength()))) return clean;
    const std::int32_t count = data.PhysicalRecordCount();
    const std::size_t length = static_cast<std::size_t>(data.RecordLength());
    const std::uint64_t available = data.File().Size();
    // The record pass is skipped when there are no records, or when the file ends before the
    // offset where record count+1 would start, which is the end of the last record; nothing has
    // been reported yet, so this returns true.
    if (count <= 0 || data.RecordOffset(count + 1) > available) return clean;
    std::vector<std::uint8_t> record(length);
    const TDataHeader& h = data.Header();
    for (std::int32_t n = 1; n <= count; ++n) {
        data.ReadRecords(n, 1, record.data());
        // Deleted records belong to the free chain and are checked in the chain walk below.
        if (RecordDeleted(record.data())) continue;
        const std::uint32_t id = RecordIdOf(record.data());
        // Valid IDs run from 1 to the header's last record ID; a bad ID is reported but never
        // repaired.
        if (id == 0 || id > h.LastRecordId())
            report("Record ID " + base::IntToStr(id) + " for physical record #" + base::IntToStr(n) + " is invalid");
        bool rewrite = false;
        for (const TFieldDefinition& f : data.Fields()) {
            const auto reference = f.IsBlob() ? GetField(f, record.data()) : std::nullopt;
            if (!reference) continue;
            std::int32_t block = 0;
            std::memcpy(&block, reference->data(), 4);
            // A reference passes when its first 4 bytes, read as the block number, lie in
            // 0..blobBlocks inclusive; fields that hold no value were skipped above.
            if (block >= 0 && block <= blobBlocks) continue;
            report("Invalid BLOB offset into BLOB file for physical record #" + base::IntToStr(n) + fixed);
            if (repair) {
                // Clearing the field drops the bad reference, and the record is rewritten below
                // with a hash of its new contents.
                SetField(f, record.data(), std::nullopt);
                rewrite = true;
            }
        }
        // The hash is computed after any BLOB fix, so a rewritten record gets a matching hash and
        // skips the mismatch check.
        const Digest hash = RecordHash(data.Fields(), record.data(), length);
        if (rewrite) {
            StoreRecordHash(record.data(), hash);
            data.WriteRecord(n, record.data());
        } else if (StoredRecordHash(record.data()) != hash) {
            report("Checksum for physical record #" + base::IntToStr(n) + " is invalid" + fixed);
            if (repair) {
                StoreRecordHash(record.data(), hash);
                data.WriteRecord(n, record.data());
            }
        }
    }
    // The chain must end within as many steps as there are records.
    std::int32_t link = h.FirstFree();
    // A sound chain ends within count steps, so one more step means a link was revisited; for
    // count 3 and links 2→3→2, the fourth step (steps 3) is reported.
    for (std::int32_t steps = 0; link != 0; ++steps) {
        if (link < 0 || link > count || steps >= count) {
            report("Invalid free record chain at physical record #" + base::IntToStr(link));
            break;
        }
        data.ReadRecords(link, 1, record.data());
        // Every chain member must be a deleted record. Chain faults are reported but never
        // repaired.
        if (!RecordDeleted(record.data())) {
            report("Invalid free record chain at physical record #" + base::IntToStr(link));
            break;
        }
        link = FreeLink(record.data());
    }
    return clean;
}

}  // namespace

bool VerifyTable(TStorageSession& session, const std::string& directory, const std::string& tableName, bool repair,
                 const VerifyLog& log) {
    const EngineSettings& settings = session.Engine();
    const std::string trimmed = base::Trim(directory);
    // A blank directory means the current one; all three file names are derived from this path and
    // the same name, differing only by extension.
    const std::string path = base::IncludeTrailingPathDelimiter(trimmed.empty() ? std::string(".") : trimmed);
    const std::string name = TableBaseName(tableName, settings.TableDataExtension);
    const TableErrorSite site{name, path};
    auto fileName = [&](const std::string& ext) {
        return TableFileName(path, name, settings.TableDataExtension, ext);
    };
    TTableDataFile data(site);
    data.File().Open(fileName(settings.TableDataExtension), repair);
    // The password is looked up through the session by the digest the file stores.
    data.Load(settings, [&](const Digest& check) { return session.FindPassword(check, site); });
    bool clean = data.VerifyHeader(repair, log);
    std::unique_ptr<TBlobFile> blob;
    // Only tables with BLOB fields open a BLOB file; without one, the record pass gets a block
    // count of 0.
    if (data.Header().BlobFieldCount() != 0) {
        blob = std::make_unique<TBlobFile>(site);
        blob->File().Open(fileName(settings.TableBlobExtension), repair);
        blob->Load(settings, data.Password(), data.Header().BlobBlockSize());
    }
    // Each result is combined after its call, so every later check still runs when an earlier one
    // failed.
    clean = VerifyRecords(data, blob ? blob->BlockCount() : 0, repair, log) && clean;

    TIndexFile index(site);
    index.File().Open(fileName(settings.TableIndexExtension), repair);
    index.Load(settings, data.Password(), data.Header().IndexPageSize());
    clean = index.Verify(data.Fields(), repair, log) && clean;

    // The BLOB file's own check comes last, after the record pass has used its block count.
    if (blob) clean = blob->Verify(repair, log) && clean;
    return clean;
}

}  // namespace db
