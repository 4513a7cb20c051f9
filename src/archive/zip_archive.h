// The archive component: unpacks zip archives by driving the external zip
// library, with its published settings, its error state and its events.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/zip_core.h"
#include "archive/zip_directory.h"

namespace archive {

class TZAWorker;

using TZipAddOptions = unsigned;  // the adding options, kept as a set of bits
using TZipSpanOptions = unsigned;
enum TZipAddStoreSuffix : unsigned {
    assGIF = 1u << 0, assPNG = 1u << 1, assZ = 1u << 2, assZIP = 1u << 3, assZOO = 1u << 4, assARC = 1u << 5,
    assLZH = 1u << 6, assARJ = 1u << 7, assTAZ = 1u << 8, assTGZ = 1u << 9, assLHA = 1u << 10, assRAR = 1u << 11,
    assACE = 1u << 12, assCAB = 1u << 13, assGZ = 1u << 14, assGZIP = 1u << 15, assJAR = 1u << 16,
    assEXE = 1u << 17, assEXT = 1u << 18, assJPG = 1u << 19, assJPEG = 1u << 20, ass7Zp = 1u << 21,
    assMP3 = 1u << 22, assWMV = 1u << 23, assWMA = 1u << 24, assDVR = 1u << 25, assAVI = 1u << 26,
};
using TZipAddStoreExts = unsigned;
inline constexpr TZipAddStoreExts kAllStoreSuffixes = (1u << 27) - 1;

class TCustomZipArchive : public TZipEvents {
public:
    TCustomZipArchive();
    virtual ~TCustomZipArchive();
    TCustomZipArchive(const TCustomZipArchive&) = delete;
    TCustomZipArchive& operator=(const TCustomZipArchive&) = delete;

    // Published properties used by the extract path.
    bool Active() const { return active_; }
    void SetActive(bool active);
    const std::string& DLLDirectory() const;
    void SetDLLDirectory(const std::string& directory);
    bool Dll_Load() const;  // whether a library is loaded
    void SetDll_Load(bool load);
    std::string ExtrBaseDir;
    TZipExtrOptions ExtrOptions = 0;
    const std::string& Language() const { return language_; }
    void SetLanguage(const std::string& language);
    std::string Password;
    unsigned PasswordReqCount() const { return passwordReqCount_; }
    void SetPasswordReqCount(unsigned count) { passwordReqCount_ = count > 15 ? 15 : count; }
    bool Trace = false;
    bool Unattended = false;
    bool UseDirOnlyEntries = false;
    bool Verbose = false;
    const std::string& ZipFileName() const { return zipFileName_; }
    void SetZipFileName(const std::string& name);
    std::string Version() const { return "1.79.01.02"; }
    std::string VersionInfo() const { return Version(); }
    void SetVersion(const std::string&) {}  // constant
    void SetVersionInfo(const std::string&) {}

    // Kept and passed on; used only by operations this program does not call.
    int AddCompLevel = 9;
    int AddFrom = 0;
    TZipAddOptions AddOptions = 0;
    TZipAddStoreExts AddStoreSuffixes = kAllStoreSuffixes & ~static_cast<unsigned>(assEXT);
    TZipCodePage CodePage = TZipCodePage::cpAuto;
    bool ConfirmErase = true;
    std::string ExtAddStoreSuffixes;
    std::vector<std::string> FSpecArgs;
    std::vector<std::string> FSpecArgsExcl;
    TZipDeleteOpts HowToDelete = TZipDeleteOpts::htdAllowUndo;
    int KeepFreeOnAllDisks = 0;
    int KeepFreeOnDisk1 = 0;
    std::int64_t MaxVolumeSize = 0;
    int MinFreeVolumeSize = 65536;
    std::string RootDir;
    TZipSpanOptions SpanOptions = 0;
    std::string TempDir;
    void* WindowHandle = nullptr;  // the application's window, for the library's dialogs

    // Unpacks the archive into ExtrBaseDir; ErrorCode, or a refusal (-255, -256).
    int ExtractFiles();
    // Cancels the running operation.
    void Abort();

    // Run-time state.
    int ErrorCode() const;
    int FullErrorCode() const;
    std::string ErrorMessage() const;
    int SuccessCount() const;
    const std::vector<TZipDirEntry>& DirEntries() const;
    int Count() const { return static_cast<int>(DirEntries().size()); }
    const std::string& ZipComment() const;

    // The GUI layer's hooks (processing messages, message box, cursor, password dialog).
    TZipGuiHooks& GuiHooks();
    TZAWorker& Engine() { return *worker_; }

protected:
    // 0 when the operation may start, else the refusal code.
    int StartOperation();
    void FinishOperation();

private:
    std::unique_ptr<TZAWorker> worker_;
    bool active_ = false;
    bool loading_ = true;
    bool busy_ = false;
    bool reentered_ = false;
    bool lastRefusedBusy_ = false;
    bool dllLoad_ = false;
    std::optional<bool> pendingActive_;
    std::string language_;
    std::string zipFileName_;
    unsigned passwordReqCount_ = 1;
};

class TZipArchive : public TCustomZipArchive {
public:
    using TCustomZipArchive::TCustomZipArchive;
};

}  // namespace archive
