/*
 * TCustomZipArchive owns a TZAWorker engine and passes itself to it as both sender and event set.
 * Each operation is bracketed by StartOperation and FinishOperation. StartOperation refuses while
 * loading, inactive or busy, copies the published properties into the worker's settings and marks
 * the component busy. FinishOperation clears busy, copies the file-spec lists back and applies any
 * activation change that was deferred while busy. A call refused because an operation was running
 * is remembered, and ErrorMessage reports it.
 */
#include "archive/zip_archive.h"

#include "archive/zip_worker.h"

namespace archive {

// The worker receives this object twice: as the sending component and as the TZipEvents whose
// handlers it raises.
TCustomZipArchive::TCustomZipArchive() : worker_(std::make_unique<TZAWorker>(this, *this)) {
    // Created and loaded in one step: active, engine enabled, language selected.
    loading_ = false;
    active_ = true;
    worker_->Enabled = true;
    worker_->Messages.SelectLanguage(language_);
}

TCustomZipArchive::~TCustomZipArchive() {
    worker_->Enabled = false;
    worker_.reset();
}

int TCustomZipArchive::StartOperation() {
    // -256 while loading; -255 when inactive or already busy.
    if (loading_) return -256;
    if (!active_) return -255;
    if (busy_) {
        // The refused re-entry is recorded; FinishOperation carries it into lastRefusedBusy_ for
        // ErrorMessage.
        reentered_ = true;
        return -255;
    }
    TZAWorker& w = *worker_;
    try {
        // Settings are copied afresh at every start, so a property changed between operations
        // takes effect at the next one.
        TZipSettings& s = w.Settings;
        s.CodePage = CodePage;
        s.ExtrBaseDir = ExtrBaseDir;
        s.ExtrOptions = ExtrOptions;
        s.Unattended = Unattended;
        s.Verbose = Verbose;
        s.Trace = Trace;
        s.FSpecArgs = FSpecArgs;
        s.FSpecArgsExcl = FSpecArgsExcl;
        s.WindowHandle = WindowHandle;
        s.HowToDelete = HowToDelete;
        s.Password = Password;
        s.PasswordReqCount = passwordReqCount_;
        s.UseDirOnlyEntries = UseDirOnlyEntries;
        s.RootDir = RootDir;
        s.TempDir = TempDir;
        w.Enabled = true;
        w.StartOperation();
        // busy_ is set before the library load setting is applied, so a failure thrown there is
        // caught below and busy_ is cleared again.
        busy_ = true;
        w.SetDllLoad(dllLoad_);
        return 0;
    } catch (const EZipArchive& error) {
        busy_ = false;
        w.EndOperation();
        w.RecordError(error);
        return error.MessageId;
    } catch (...) {
        busy_ = false;
        w.EndOperation();
        return -9;
    }
}

void TCustomZipArchive::FinishOperation() {
    worker_->EndOperation();
    busy_ = false;
    // The re-entry flag of the operation just finished stays visible until the next one finishes.
    lastRefusedBusy_ = reentered_;
    reentered_ = false;
    FSpecArgs = worker_->Settings.FSpecArgs;
    FSpecArgsExcl = worker_->Settings.FSpecArgsExcl;
    // A SetActive call made while busy is applied now that busy_ is clear.
    if (pendingActive_) {
        const bool active = *pendingActive_;
        pendingActive_.reset();
        SetActive(active);
    }
}

void TCustomZipArchive::SetActive(bool active) {
    if (busy_) {
        pendingActive_ = active;
        return;
    }
    if (active == active_) return;
    active_ = active;
    worker_->Enabled = active;
    // On reactivation the stored archive name is read again.
    if (active && !zipFileName_.empty()) SetZipFileName(zipFileName_);
}

const std::string& TCustomZipArchive::DLLDirectory() const { return worker_->DLLDirectory(); }

void TCustomZipArchive::SetDLLDirectory(const std::string& directory) {
    if (directory != worker_->DLLDirectory()) worker_->SetDLLDirectory(directory);
}

bool TCustomZipArchive::Dll_Load() const { return worker_->Loaded(); }

void TCustomZipArchive::SetDll_Load(bool load) {
    dllLoad_ = load;
    // While inactive or busy the value is only stored; StartOperation applies it at the next
    // operation.
    if (!active_ || busy_) return;
    // Loading runs as a short operation of its own, so that it works with the
    // component's settings (no message box when unattended, the messages
    // when verbose); starting it applies the setting and records a failure.
    if (StartOperation() == 0) FinishOperation();
}

void TCustomZipArchive::SetLanguage(const std::string& language) {
    language_ = language;
    worker_->Messages.SelectLanguage(language);
}

void TCustomZipArchive::SetZipFileName(const std::string& name) {
    if (!active_) {
        zipFileName_ = name;  // read once the component becomes active
        return;
    }
    // When refused, the name is left unchanged and nothing is reported to the caller.
    if (StartOperation() != 0) return;
    try {
        zipFileName_ = name;
        worker_->ReadDirectory(name);
    } catch (...) {
        FinishOperation();
        throw;
    }
    FinishOperation();
}

int TCustomZipArchive::ExtractFiles() {
    const int refused = StartOperation();
    if (refused != 0) return refused;
    try {
        worker_->ExtractFiles(zipFileName_);
    } catch (...) {
        FinishOperation();
        throw;
    }
    FinishOperation();
    return worker_->ErrorCode();
}

void TCustomZipArchive::Abort() { worker_->Abort(); }

int TCustomZipArchive::ErrorCode() const { return worker_->ErrorCode(); }
int TCustomZipArchive::FullErrorCode() const { return worker_->FullErrorCode(); }
int TCustomZipArchive::SuccessCount() const { return worker_->SuccessCount(); }
const std::vector<TZipDirEntry>& TCustomZipArchive::DirEntries() const { return worker_->Directory(); }
const std::string& TCustomZipArchive::ZipComment() const { return worker_->ZipComment(); }
TZipGuiHooks& TCustomZipArchive::GuiHooks() { return worker_->Hooks; }

std::string TCustomZipArchive::ErrorMessage() const {
    const TZipMessages& messages = worker_->Messages;
    if (!active_) return messages.Text(GE_Inactive);
    const int code = worker_->ErrorCode();
    std::string text;
    if (code != 0) {
        text = worker_->ErrorText();
        // Falls back from the library's own text, to the message table, to a generic text carrying
        // the code.
        if (text.empty()) text = messages.LoadText(code);
        if (text.empty()) text = messages.Format(GE_Unknown, {code});
    }
    // After a refused re-entry the text is wrapped in the "was busy" message, even when the error
    // code is 0 and the text is empty.
    return lastRefusedBusy_ ? messages.Format(GE_WasBusy, {text}) : text;
}

}  // namespace archive
