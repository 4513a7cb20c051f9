/*
 * Extracts or tests the selected entries of a zip archive with libzip, talking to the caller only
 * through its callback. Run opens the archive, checks the destination, selects entries by the
 * caller's masks, reports their count and total size, and hands each entry to ProcessEntry.
 * ProcessEntry takes the output name, applies the overwrite and update rules, opens the entry
 * (asking for passwords if needed), creates its directories and passes it to WriteEntry. Any
 * callback answer other than continue, or a ZL_Abort with the run's key, sets a stop result that
 * ends the run and becomes its result.
 */
#include "extract_job.h"

#include <zip.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include "destination_guard.h"
#include "base/cp1252.h"
#include "platform/native_path.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace ziplib {

namespace {

// A new file for writing; nothing (errno set) when the name exists.
std::FILE* OpenNewFile(const fs::path& path) {
#ifdef _WIN32
    // Exclusive creation (_O_EXCL here, the "x" mode below) fails rather than reuse or follow
    // anything already at the name; WriteEntry then tries another random name.
    const int fd = ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* file = ::_fdopen(fd, "wb");
    // The descriptor is closed when it cannot be wrapped, so a failed open leaks nothing.
    if (!file) ::_close(fd);
    return file;
#else
    return std::fopen(path.c_str(), "wbx");
#endif
}

constexpr std::size_t kChunk = 1 << 18;
// The Unix file type sits in the upper 16 bits of the external attributes. An entry whose type
// bits equal the link value is skipped and never written.
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixLink = 0120000;
constexpr uint32_t kPermissionMask = 0777;  // set-id bits are never restored

// The kind occupies the low bits and the detail starts at bit 8, so a detail of 2 adds 0x200 to
// the kind.
int32_t ErrorCode(ErrorKind kind, int detail) { return static_cast<int32_t>(kind) | (detail << 8); }

// '*' matches any run of characters, '/' included, and '?' matches exactly one. Letters A to Z
// compare without case, and '\' counts as '/' on both sides. For example, "*.txt" matches
// "Docs/A.TXT" because '*' covers "Docs/A".
bool MatchesMask(const char* name, const char* mask) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (*mask == '\0') return *name == '\0';
    if (*mask == '*') {
        // Tries every tail of the name against the rest of the mask, the empty tail last, so a
        // trailing '*' matches anything.
        for (const char* n = name;; ++n) {
            if (MatchesMask(n, mask + 1)) return true;
            if (*n == '\0') return false;
        }
    }
    if (*name == '\0') return false;
    const char a = *name == '\\' ? '/' : *name, b = *mask == '\\' ? '/' : *mask;
    return (b == '?' || lower(a) == lower(b)) && MatchesMask(name + 1, mask + 1);
}

fs::file_time_type EntryTime(const zip_stat_t& st) {
    // The entry's time_t goes through system_clock into the file clock that last_write_time uses.
    return std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(st.mtime));
}

std::string ForwardSlashes(std::string name) {
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// One extraction call: holds the open archive, the guard, the stop state and the directory times
// for the length of Run. It is built and run once per call.
class Job {
public:
    Job(const ZLExtractCall& call, AbortState& abort) : call_(call), abort_(abort) {}

    int32_t Run();

private:
    // Sends one report; false once the caller asked to stop (or ZL_Abort was called).
    bool Report(ZLCallbackRecord& record);
    bool Report(int action, int32_t arg1, const std::string& name, int64_t size = 0, int32_t arg2 = 0,
                int32_t arg3 = 0);
    bool Message(int32_t code, const std::string& text);
    bool Skip(const std::string& name, SkipType type, int32_t code);
    bool Stopped() const { return stopResult_ != 0; }

    std::vector<zip_uint64_t> SelectEntries();
    bool ProcessEntry(zip_uint64_t index);
    std::optional<std::string> ExtractionName(const std::string& name);
    zip_file_t* OpenEntry(zip_uint64_t index, const zip_stat_t& st, const std::string& name, int& error);
    bool WriteEntry(zip_file_t* file, const zip_stat_t& st, const std::string& name, const fs::path& target,
                    std::optional<uint32_t> mode, bool& written);

    const ZLExtractCall& call_;
    AbortState& abort_;
    std::unique_ptr<zip_t, ZipCloser> archive_;
    std::optional<DestinationGuard> guard_;
    std::string password_;
    // Cleared when the caller answers a password request with no-to-all; after that, no later
    // entry asks again.
    bool askPasswords_ = true;
    // 0 while running; once set, Report makes no further callback and Run returns this value.
    int32_t stopResult_ = 0;
    int32_t processed_ = 0;
    std::vector<char> buffer_;
    // Directory entries get their time at the end, as writing the files
    // inside them would change it again.
    std::vector<std::pair<fs::path, fs::file_time_type>> directoryTimes_;
};

bool Job::Report(ZLCallbackRecord& record) {
    // A stop is permanent: no callback is made after it.
    if (Stopped()) return false;
    const int32_t answer = call_.Callback(call_.Caller, &record);
    // An abort request wins over whatever the callback answered. A handler failure and any other
    // non-continue answer get different stop results.
    if (abort_.requested)  // ZL_Abort with this call's key
        stopResult_ = ZL_RESULT_ABORTED;
    else if (answer == ZL_CALLBACK_HANDLER_FAILED)
        stopResult_ = ZL_RESULT_HANDLER_EXCEPTION;
    else if (answer != ZL_CALLBACK_CONTINUE)
        stopResult_ = ZL_RESULT_CANCELLED;
    return !Stopped();
}

bool Job::Report(int action, int32_t arg1, const std::string& name, int64_t size, int32_t arg2, int32_t arg3) {
    // Zero-initialised, so unused fields reach the caller as zeros. EntryName points into name,
    // which outlives the callback made inside this call.
    ZLCallbackRecord record{};
    record.ActionCode = action;
    record.Arg1 = arg1;
    record.EntryName = name.c_str();
    record.U.In.Size = size;
    record.U.In.Arg2 = arg2;
    record.U.In.Arg3 = arg3;
    return Report(record);
}

bool Job::Message(int32_t code, const std::string& text) { return Report(ZL_ACTION_MESSAGE, code, text); }

bool Job::Skip(const std::string& name, SkipType type, int32_t code) {
    return Report(ZL_ACTION_SKIPPED, code, name, 0, type + 1);
}

std::vector<zip_uint64_t> Job::SelectEntries() {
    std::vector<zip_uint64_t> selected;
    const zip_int64_t count = zip_get_num_entries(archive_.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive_.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (!name) continue;
        // No masks select every entry, and a null mask is passed over.
        bool wanted = call_.SpecCount <= 0;
        for (int32_t s = 0; !wanted && s < call_.SpecCount; ++s) {
            const char* mask = call_.Specs ? call_.Specs[s].Name : nullptr;
            if (!mask) continue;
            const bool hasPath = std::strpbrk(mask, "/\\") != nullptr;
            const char* base = std::strrchr(name, '/');
            // A mask without a path also tries the part after the last '/'. For example, mask
            // "a.txt" fails on "dir/a.txt" but matches its base "a.txt".
            wanted = MatchesMask(name, mask) || (!hasPath && base && MatchesMask(base + 1, mask));
        }
        if (wanted) selected.push_back(static_cast<zip_uint64_t>(i));
    }
    return selected;
}

// Offers the caller to rename the entry; the reply names the new output name.
std::optional<std::string> Job::ExtractionName(const std::string& name) {
    ZLCallbackRecord record{};
    record.ActionCode = ZL_ACTION_EXTRACT_NAME;
    record.EntryName = name.c_str();
    if (!Report(record)) return std::nullopt;
    // Any answer other than yes keeps the stored name.
    if (record.ActionCode != ZL_REPLY_YES) return name;
    // The reply is cut at the buffer's last byte so a reply without a terminator cannot run on;
    // its backslashes then become slashes.
    record.U.Reply[ZL_REPLY_SIZE - 1] = '\0';
    return ForwardSlashes(record.U.Reply);
}

zip_file_t* Job::OpenEntry(zip_uint64_t index, const zip_stat_t& st, const std::string& name, int& error) {
    const bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    if (!encrypted) {
        zip_file_t* file = zip_fopen_index(archive_.get(), index, 0);
        error = file ? 0 : zip_error_code_zip(zip_get_error(archive_.get()));
        return file;
    }
    // A password the caller supplies is used only for this entry; the next entry starts again from
    // the call's password.
    std::string password = password_;
    int32_t repeat = 0;
    for (;;) {
        zip_file_t* file = password.empty() ? nullptr
                                            : zip_fopen_index_encrypted(archive_.get(), index, 0, password.c_str());
        if (file) return file;
        error = password.empty() ? ZIP_ER_NOPASSWD : zip_error_code_zip(zip_get_error(archive_.get()));
        zip_error_clear(archive_.get());
        // Only password failures lead to asking, and at most PasswordRequests times. With 2, the
        // caller is asked with Arg1 0 and then 1, and a third failure ends the entry.
        if ((error != ZIP_ER_WRONGPASSWD && error != ZIP_ER_NOPASSWD) || !askPasswords_ ||
            repeat >= call_.PasswordRequests)
            return nullptr;
        ZLCallbackRecord record{};
        record.ActionCode = ZL_ACTION_PASSWORD;
        record.Arg1 = repeat;
        record.EntryName = name.c_str();
        if (!Report(record)) return nullptr;
        if (record.ActionCode == ZL_REPLY_NO_TO_ALL) askPasswords_ = false;
        if (record.ActionCode != ZL_REPLY_YES) return nullptr;
        record.U.Reply[ZL_REPLY_SIZE - 1] = '\0';
        password = record.U.Reply;
        ++repeat;
    }
}

// Writes the entry into a fresh file beside the target and moves it into
// place only when its data checked out, so a damaged entry or a wrong
// password never leaves a file behind, and a link standing at the target is
// replaced rather than followed.
bool Job::WriteEntry(zip_file_t* file, const zip_stat_t& st, const std::string& name, const fs::path& target,
                     std::optional<uint32_t> mode, bool& written) {
    written = false;
    const bool test = call_.Test != 0;
    // In test mode nothing is created; the data is still read to the end and written only marks a
    // pass.
    fs::path temporary;
    std::unique_ptr<std::FILE, FileCloser> out;
    if (!test) {
        thread_local std::mt19937 random{std::random_device{}()};
        // Up to 16 random names of the form .zl~, eight hex digits, .tmp are tried beside the
        // target, so the final rename stays within one directory.
        for (int attempt = 0; attempt < 16 && !out; ++attempt) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, ".zl~%08x.tmp", static_cast<unsigned>(random()));
            temporary = target.parent_path() / suffix;
            out.reset(OpenNewFile(temporary));
        }
        if (!out) return Skip(name, kSkipWriteFailed, ErrorCode(kCreateOutput, errno));
    }
    // Closes and removes the temporary on every failure path; in test mode there is nothing to
    // remove.
    auto discard = [&] {
        out.reset();
        std::error_code ec;
        if (!test) fs::remove(temporary, ec);
    };
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer_.data(), buffer_.size());
        if (n < 0) {
            const int error = zip_error_code_zip(zip_file_get_error(file));
            discard();
            // A checksum mismatch and other read errors get different kinds. Both send a message,
            // and if that message stops the run, no skip is reported.
            const ErrorKind kind = error == ZIP_ER_CRC ? kChecksum : kReadEntry;
            if (!Message(ErrorCode(kind, error), name + ": " + zip_file_strerror(file))) return false;
            return Skip(name, kSkipBadData, ErrorCode(kind, error));
        }
        if (n == 0) break;
        if (out && std::fwrite(buffer_.data(), 1, static_cast<std::size_t>(n), out.get()) != static_cast<std::size_t>(n)) {
            const int error = errno;
            discard();
            return Skip(name, kSkipWriteFailed, ErrorCode(kWriteOutput, error));
        }
        if (!Report(ZL_ACTION_PROGRESS, 0, name, n)) {
            discard();
            return false;
        }
    }
    if (test) {
        written = true;
        return true;
    }
    // Write errors of buffered bytes may show only at the flush, so it is checked before the file
    // counts as complete.
    if (std::fflush(out.get()) != 0 || std::ferror(out.get())) {
        const int error = errno;
        discard();
        return Skip(name, kSkipWriteFailed, ErrorCode(kWriteOutput, error));
    }
    out.reset();
    std::error_code ec;
    // Only the permission bits survive, so a mode of 0104755 becomes 0755. Errors here and in
    // setting the time are ignored.
    if (mode) fs::permissions(temporary, static_cast<fs::perms>(*mode & kPermissionMask), ec);
    if (st.valid & ZIP_STAT_MTIME) {
        const auto when = EntryTime(st);
        fs::last_write_time(temporary, when, ec);
    }
    // The rename replaces whatever stands at target, a link included, instead of writing through
    // it.
    fs::rename(temporary, target, ec);
    if (ec) {
        discard();
        return Skip(name, kSkipWriteFailed, ErrorCode(kCreateOutput, ec.value()));
    }
    written = true;
    return true;
}

// False once the caller asked to stop.
bool Job::ProcessEntry(zip_uint64_t index) {
    zip_stat_t st;
    zip_stat_init(&st);
    // An entry without status or name is reported and passed over; the run goes on unless that
    // message stops it.
    if (zip_stat_index(archive_.get(), index, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
        return Message(ErrorCode(kReadEntry, zip_error_code_zip(zip_get_error(archive_.get()))),
                       "entry " + std::to_string(index) + " cannot be read");
    }
    const std::string storedName = ForwardSlashes(st.name);
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    std::optional<uint32_t> mode;
    if (zip_file_get_external_attributes(archive_.get(), index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
        // The Unix mode is the upper half of the attributes. Links are refused here, before the
        // caller is offered a new name.
        mode = attributes >> 16;
        if ((*mode & kUnixTypeMask) == kUnixLink) return Skip(storedName, kSkipLink, ErrorCode(kLinkEntry, 1));
    }
    const auto chosen = ExtractionName(storedName);
    if (!chosen) return false;
    // Whether the entry is a directory follows the stored name's trailing '/', not the name the
    // caller chose.
    const bool isDirectory = !storedName.empty() && storedName.back() == '/';
    const auto segments = SafeSegments(*chosen);
    if (!segments) return Skip(*chosen, kSkipUnsafe, ErrorCode(kUnsafeName, 1));
    // A file drops its last segment, the file name: "a/b/c.txt" gives directories a and b, while a
    // directory entry "a/b/" keeps both segments.
    std::vector<std::string> directories(segments->begin(), segments->end() - (isDirectory ? 0 : 1));
    // Without DirNames, every file lands directly in the destination and directory entries do
    // nothing.
    if (!call_.DirNames) {
        if (isDirectory) return true;  // only the files, all into the destination itself
        directories.clear();
    }
    std::string why;
    auto prepare = [&]() -> std::optional<fs::path> {
        return call_.Test ? std::optional<fs::path>(guard_->Root()) : guard_->PrepareDirectory(directories, why);
    };
    auto refuse = [&]() {
        if (!Message(ErrorCode(kUnsafeName, 2), *chosen + ": " + why)) return false;
        return Skip(*chosen, kSkipUnsafe, ErrorCode(kUnsafeName, 2));
    };
    if (isDirectory) {
        const auto directory = prepare();
        if (!directory) return refuse();
        if (!call_.Test && (st.valid & ZIP_STAT_MTIME)) directoryTimes_.emplace_back(*directory, EntryTime(st));
        if (!Report(ZL_ACTION_NEW_ENTRY, 0, *chosen, 0)) return false;
        ++processed_;
        return true;
    }
    if (st.valid & ZIP_STAT_COMP_METHOD && !zip_compression_method_supported(st.comp_method, 0))
        return Skip(*chosen, kSkipUnsupported, ErrorCode(kUnsupported, st.comp_method));
    // An encryption the decompressor cannot undo is refused here, before any
    // open: opening such an entry fails inside libzip without freeing what
    // it built for it.
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE &&
        !zip_encryption_method_supported(st.encryption_method, 0))
        return Skip(*chosen, kSkipUnsupported, ErrorCode(kUnsupported, st.encryption_method));
    // Where the file will land; its directories are made only once the
    // entry opened (right password), so a refused entry leaves nothing behind.
    fs::path target = guard_->Root();
    for (const std::string& d : directories) target /= PathFromUtf8(d);
    target /= PathFromUtf8(segments->back());
    std::error_code ec;
    // symlink_status sees a link itself, so a link at the target counts as existing.
    const fs::file_status existing = fs::symlink_status(target, ec);
    if (!call_.Test && fs::exists(existing)) {
        bool entryIsNewer = true;
        if (fs::is_regular_file(existing) && (st.valid & ZIP_STAT_MTIME)) {
            const auto when = fs::last_write_time(target, ec);
            const auto entryTime = EntryTime(st);
            // The entry counts as newer only when it is more than a second later than the file. A
            // file at 12:00:00 and an entry at 12:00:01 count as not newer; an unreadable file
            // time counts as newer.
            entryIsNewer = ec || entryTime > when + std::chrono::seconds(1);
        }
        if ((call_.Update || call_.Freshen) && !entryIsNewer) return Skip(*chosen, kSkipNotNewer, 0);
        if (!call_.OverWrite) {
            ZLCallbackRecord record{};
            record.ActionCode = ZL_ACTION_OVERWRITE;
            record.Arg1 = 0;
            record.EntryName = chosen->c_str();
            record.U.In.Arg2 = static_cast<int32_t>(index);
            // Arg3 tells the caller whether the entry is newer (0) or not (2).
            record.U.In.Arg3 = entryIsNewer ? 0 : 2;
            if (!Report(record)) return false;
            if (record.ActionCode != ZL_REPLY_YES) return Skip(*chosen, kSkipExists, 0);
        }
    } else if (!call_.Test && call_.Freshen && !call_.Update) {
        return Skip(*chosen, kSkipNotNewer, 0);
    }
    if (!Report(ZL_ACTION_NEW_ENTRY, 0, *chosen, static_cast<int64_t>(st.size))) return false;
    int error = 0;
    std::unique_ptr<zip_file_t, ZipFileCloser> file(OpenEntry(index, st, *chosen, error));
    // A stop asked for during a password request ends the run before any failure is reported.
    if (Stopped()) return false;
    if (!file) {
        const bool password = error == ZIP_ER_WRONGPASSWD || error == ZIP_ER_NOPASSWD;
        const int32_t code = ErrorCode(password ? kWrongPassword : kReadEntry, error);
        if (!Message(code, *chosen + (password ? ": wrong or missing password" : ": cannot be read"))) return false;
        return Skip(*chosen, password ? kSkipPassword : kSkipBadData, code);
    }
    const auto directory = prepare();
    if (!directory) return refuse();
    // The target is rebuilt on the resolved directory, so the write follows no link left along the
    // path.
    target = *directory / segments->back();
    bool written = false;
    if (!WriteEntry(file.get(), st, *chosen, target, mode, written)) return false;
    // A skip inside WriteEntry returns true with written false, so only real writes or passed
    // tests are counted and announced.
    if (written) {
        ++processed_;
        if (call_.Verbose && !Message(0, (call_.Test ? "tested: " : "extracted: ") + *chosen)) return false;
    }
    return true;
}

int32_t Job::Run() {
    static std::atomic<uint32_t> serial{0};
    // The | 1 keeps every key odd and so never 0, the value ZL_Abort ignores.
    const int32_t key = static_cast<int32_t>((++serial * 2654435761u) | 1u);
    // A request left over from an earlier run is cleared before the new key is published.
    abort_.requested = false;
    abort_.key = key;
    // Puts the key back to 0 on every way out, so a late ZL_Abort with this key does nothing.
    struct KeyReset {
        AbortState& state;
        ~KeyReset() { state.key = 0; }
    } keyReset{abort_};
    // The first report hands the key to the caller; a stop here returns before the archive is
    // opened.
    if (!Report(ZL_ACTION_ABORT_KEY, key, std::string())) return stopResult_;

    password_ = call_.Password ? call_.Password : "";
    buffer_.resize(kChunk);
    int error = 0;
    // The caller's paths are 8-bit (Windows-1252) text; libzip takes UTF-8
    // names on every system.
    archive_.reset(zip_open(base::Cp1252ToUtf8(call_.Archive).c_str(), ZIP_RDONLY, &error));
    // A failed open is reported and the batch is closed, and the result is 0 unless the caller
    // stopped.
    if (!archive_) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const std::string text = std::string("cannot open ") + call_.Archive + ": " + zip_error_strerror(&ze);
        zip_error_fini(&ze);
        Message(ErrorCode(kOpenArchive, error), text);
        Report(ZL_ACTION_END_OF_BATCH, 0, std::string());
        return Stopped() ? stopResult_ : 0;
    }
    guard_.emplace(platform::NativePath(call_.Destination ? call_.Destination : "").string());
    if (!guard_->Valid()) {
        Message(ErrorCode(kCreateOutput, 2), std::string("destination ") + (call_.Destination ? call_.Destination : ".") +
                                                 " does not exist");
        Report(ZL_ACTION_END_OF_BATCH, 0, std::string());
        return Stopped() ? stopResult_ : 0;
    }
    const std::vector<zip_uint64_t> selected = SelectEntries();
    // The sizes are the archive's own claims (zip64 allows any 64-bit value):
    // their sum stops at the largest reportable size instead of wrapping.
    constexpr uint64_t kLargestTotal = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    uint64_t total = 0;
    for (zip_uint64_t index : selected) {
        zip_stat_t st;
        // The sum saturates: with total at the largest value less 10 and an entry of 20, 20 >= 10,
        // so total stays at the largest value.
        if (zip_stat_index(archive_.get(), index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            total = st.size >= kLargestTotal - total ? kLargestTotal : total + st.size;
    }
    const auto totalSize = static_cast<int64_t>(total);
    // Entries are processed only when both counts were accepted, and the first ProcessEntry that
    // returns false ends the loop.
    if (Report(ZL_ACTION_ENTRY_COUNT, static_cast<int32_t>(selected.size()), std::string()) &&
        Report(ZL_ACTION_TOTAL_SIZE, 0, std::string(), totalSize)) {
        for (zip_uint64_t index : selected)
            if (!ProcessEntry(index)) break;
    }
    // Directory times are set even after a stop, and their failures are ignored.
    for (const auto& [directory, when] : directoryTimes_) {
        std::error_code ignored;
        fs::last_write_time(directory, when, ignored);
    }
    // A stopped run sends no end-of-batch report and returns the stop result; otherwise the result
    // is the processed count.
    if (Stopped()) return stopResult_;
    Report(ZL_ACTION_END_OF_BATCH, 0, std::string());
    return Stopped() ? stopResult_ : processed_;
}

}  // namespace

int32_t RunExtract(const ZLExtractCall& call, AbortState& abort) { return Job(call, abort).Run(); }

}  // namespace ziplib
