/*
 * Reads an archive's directory into a list and drives one extraction through the zip library.
 * ExtractFiles guards against re-entry, saves and restores settings, and turns raised archive
 * errors into recorded ones. RunExtraction reads the directory when the list is empty, checks the
 * destination, fills the library's call block from Settings and hands it to ExtractCall. The block
 * holds only pointers, so the texts it points to live in a CallTexts that outlasts the call.
 */
#include "archive/zip_worker.h"

#include <random>

#include "base/paths.h"
#include "platform/environment.h"
#include "platform/file_stream.h"

namespace archive {

namespace {

// Texts the call block points to, alive for the duration of the call.
struct CallTexts {
    std::string archive;
    std::string destination;
    std::string password;
    std::vector<std::string> specs;
    // There is one record per spec and at least one record, so Specs is not a null pointer even
    // when SpecCount is 0.
    std::vector<ZLFileSpec> specRecords;
};

// The directory as a full path; a relative one is taken from the current
// directory.
std::string FullPath(const std::string& directory) {
    return base::IncludeTrailingPathDelimiter(platform::SystemEnvironment().FullPath(directory));
}

// Whether a file can be created in the directory: one is made and removed.
bool CanWriteTo(const std::string& directory) {
    thread_local std::mt19937 random{std::random_device{}()};
    // The name carries a random number below 100000000; for example, directory "C:\x\" and 4821
    // give "C:\x\tmp4821.tmp".
    const std::string probe = directory + "tmp" + std::to_string(random() % 100000000u) + ".tmp";
    platform::Environment& environment = platform::SystemEnvironment();
    if (environment.FileExists(probe)) return true;  // taken by chance: the next check will tell
    try {
        // The stream is destroyed at the end of the try block, before Remove runs. A failure to
        // create the file is taken to mean the directory is not writable.
        platform::TFileStream file(probe, platform::FileMode::Create, environment);
    } catch (const base::EStreamError&) {
        return false;
    }
    environment.Remove(probe);
    return true;
}

constexpr std::int32_t kTrue = -1;
std::int32_t Flag(bool value) { return value ? kTrue : 0; }

}  // namespace

bool TZAWorker::ReadDirectory(const std::string& zipFileName) {
    // State is cleared first, so a failed open leaves an empty list and a record count of 0.
    directory_.clear();
    zipComment_.clear();
    recordsRead_ = 0;
    ClearErrorCode();
    TZipDirectoryReader reader;
    int error = reader.Open(zipFileName);
    if (error) {
        RecordError(error);
        if (events_.OnDirUpdate) events_.OnDirUpdate(sender_);
        return false;
    }
    BeginHourglass();
    error = reader.LocateDirectory();
    spanned_ = reader.Spanned();
    for (int warning : reader.Warnings()) RecordError(warning);
    if (!error) {
        zipComment_ = reader.Comment();
        ProgressExtraItem(Messages.Text(PR_Loading), reader.EntryCount());
        const bool forceOem = Settings.CodePage == TZipCodePage::cpOEM;
        const bool autoDetect = Settings.CodePage == TZipCodePage::cpAuto;
        for (int i = 0; i < reader.EntryCount(); ++i) {
            TZipDirEntry entry;
            error = reader.ReadEntry(entry);
            if (error) break;
            ++recordsRead_;
            // When StoredAsOem, given the entry's version-made-by field and the code page setting,
            // says so, the name and comment are converted with OemToAnsi before the entry is
            // listed.
            if (StoredAsOem(entry.VersionMadeBy, forceOem, autoDetect)) {
                entry.FileName = OemToAnsi(entry.FileName);
                entry.FileComment = OemToAnsi(entry.FileComment);
            }
            if (Settings.UseDirOnlyEntries || !entry.IsDirOnly()) {
                directory_.push_back(std::move(entry));
                if (events_.OnNewName)
                    events_.OnNewName(sender_, static_cast<int>(directory_.size()), directory_.back());
            }
            ProgressExtraAdvance(1);
            AfterReport();
            // Cancel is checked after each entry, once that entry's events have run, and ends the
            // read with DS_Canceled.
            if (Cancel) {
                error = DS_Canceled;
                break;
            }
        }
    }
    EndHourglass();
    // Any error, a cancel included, discards the partial list and count, so RunExtraction sees a
    // failed read.
    if (error) {
        directory_.clear();
        recordsRead_ = 0;
        RecordError(error);
    }
    if (events_.OnDirUpdate) events_.OnDirUpdate(sender_);
    return error == 0;
}

std::string TZAWorker::CheckedDestination() {
    const std::string destination = FullPath(base::NormalizePathDelimiters(Settings.ExtrBaseDir));
    // With ExtrForceDirs the directories are made first, so the existence check below passes for a
    // new path.
    if (HasOption(Settings.ExtrOptions, ExtrForceDirs)) platform::SystemEnvironment().MakeDirectories(destination);
    if (!platform::SystemEnvironment().DirectoryExists(destination)) throw MakeError(EX_NoExtrDir, {destination});
    if (!CanWriteTo(destination)) throw MakeError(DS_NoWrite, {destination});
    return destination;
}

void TZAWorker::ExtractFiles(const std::string& zipFileName) {
    successCount_ = 0;
    ClearErrorCode();
    // A call made during an extraction returns at once with a success count of 0 and leaves the
    // running extraction alone.
    if (extracting_) return;
    // RunExtraction may set the request count to 0 for unattended runs, so the saved count is
    // restored on every way out.
    const unsigned savedRequests = Settings.PasswordReqCount;
    extracting_ = true;
    Cancel = false;
    ClearHandlerException();
    try {
        RunExtraction(zipFileName);
    } catch (EZipArchive& error) {
        extracting_ = false;
        Settings.PasswordReqCount = savedRequests;
        // Text kept from an event handler that raised during a callback is appended to the
        // recorded error message.
        if (!HandlerException().empty()) error.SetMessage(error.Message() + HandlerException());
        RecordError(error);
        successCount_ = 0;
        return;
    } catch (...) {
        extracting_ = false;
        Settings.PasswordReqCount = savedRequests;
        throw;
    }
    extracting_ = false;
    Settings.FSpecArgs.clear();
    Settings.PasswordReqCount = savedRequests;
}

void TZAWorker::RunExtraction(const std::string& zipFileName) {
    if (zipFileName.empty()) throw MakeError(GE_NoZipSpecified);
    if (directory_.empty()) ReadDirectory(zipFileName);
    // An empty list with records read means the archive holds only directory entries, and the
    // extraction still goes on. With no records read, the failure is recorded as DS_FileOpen
    // unless the read already recorded its own error.
    if (directory_.empty() && recordsRead_ == 0) {
        if (ErrorCode() == 0) RecordError(DS_FileOpen);
        return;
    }
    CallTexts texts;
    const bool test = HasOption(Settings.ExtrOptions, ExtrTest);
    // A test run writes nothing, so it skips the destination check and passes no destination.
    if (!Settings.ExtrBaseDir.empty() && !test) texts.destination = CheckedDestination();

    texts.archive = zipFileName;
    texts.password = Settings.Password;
    const auto& specs = Settings.FSpecArgs;
    // A first spec of "*.*" means all files and is sent as no specs at all, with SpecCount 0.
    if (!specs.empty() && specs.front() != "*.*") texts.specs = specs;
    texts.specRecords.resize(std::max<std::size_t>(texts.specs.size(), 1));
    for (std::size_t i = 0; i < texts.specs.size(); ++i) texts.specRecords[i].Name = texts.specs[i].c_str();

    const TZipExtrOptions options = Settings.ExtrOptions;
    ZLExtractCall block{};
    block.WindowHandle = Settings.Unattended ? nullptr : Settings.WindowHandle;
    block.Caller = static_cast<TZADynamicBind*>(this);
    block.Version = ZL_INTERFACE_VERSION;
    block.Callback = &TZADynamicBind::Callback;
    block.Trace = Flag(Settings.Trace);
    block.Password = texts.password.c_str();
    block.Test = Flag(test);
    block.Reserved44 = kTrue;
    block.Verbose = Flag(Settings.Verbose || Settings.Trace);
    block.Update = Flag(HasOption(options, ExtrUpdate));
    block.Freshen = Flag(HasOption(options, ExtrFreshen) && !HasOption(options, ExtrUpdate));
    block.DirNames = Flag(HasOption(options, ExtrDirNames));
    block.OverWrite = Flag(HasOption(options, ExtrOverWrite));
    block.SpecCount = static_cast<std::int32_t>(texts.specs.size());
    block.Archive = texts.archive.c_str();
    block.Specs = texts.specRecords.data();
    block.Destination = texts.destination.empty() ? nullptr : texts.destination.c_str();
    block.CheckValue = ZL_CHECK_VALUE;

    // Unattended with no password and no password-error handler: the library is told to ask for no
    // password and the user is told why.
    if (Settings.Unattended && Settings.Password.empty() && !events_.OnPasswordError) {
        Settings.PasswordReqCount = 0;
        ReportMessage(Messages.Text(EX_UnAttPassword));
    }
    block.PasswordRequests = static_cast<std::int32_t>(Settings.PasswordReqCount);
    successCount_ = ExtractCall(block);
}

}  // namespace archive
