// The archive engine's base: the settings of the running operation, the
// error state, the progress details and the dispatch of the component's events.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "archive/zip_directory.h"
#include "archive/zip_messages.h"
#include "base/exception.h"
#include "base/format.h"

namespace archive {

class TCustomZipArchive;

// The component's exception: a message number, its text, and whether the
// error is meant for the user's eyes.
class EZipArchive : public base::Exception {
public:
    EZipArchive(int messageId, std::string message, bool display = true)
        : base::Exception(std::move(message)), MessageId(messageId), Display(display) {}
    int MessageId;
    bool Display;
};

enum TZipExtrOption : unsigned {
    ExtrDirNames = 1u << 0,
    ExtrOverWrite = 1u << 1,
    ExtrFreshen = 1u << 2,
    ExtrUpdate = 1u << 3,
    ExtrTest = 1u << 4,
    ExtrForceDirs = 1u << 5,
};
using TZipExtrOptions = unsigned;

enum class TZipCodePage { cpAuto, cpNone, cpOEM };
enum class TZipDeleteOpts { htdFinal, htdAllowUndo };

enum TZipProgressType : int {
    NewFile = 0,
    ProgressUpdate = 1,
    EndOfBatch = 2,
    TotalFiles2Process = 3,
    TotalSize2Process = 4,
    NewExtra = 5,
    ExtraUpdate = 6,
};

// Why the library skipped an entry (as it reports it).
using TZipSkipType = int;

// The answer of a password dialog.
enum class TPasswordAction { OK, Cancel, NoToAll, Abort };

class TProgressDetails {
public:
    TZipProgressType ProgType = NewFile;
    int ItemCount = 0;
    int ItemNumber = 0;
    std::string ItemName;
    std::uint32_t ItemSize = 0;
    std::uint32_t ItemPosition = 0;
    std::int64_t TotalSize = 0;
    std::int64_t TotalPosition = 0;
    std::int64_t BytesWritten = 0;

    // 100 x position / size, 0 while either is 0.
    int TotalPerCent() const;
    int ItemPerCent() const;
};

// The events the component publishes; the engine raises them.
struct TZipEvents {
    using Sender = TCustomZipArchive*;
    std::function<void(Sender, std::int64_t TotalSize, int PerCent)> OnTotalProgress;
    std::function<void(Sender, const std::string& Item, std::uint32_t TotalSize, int PerCent)> OnItemProgress;
    std::function<void(Sender, TZipProgressType, const std::string& Filename, std::int64_t FileSize)> OnProgress;
    std::function<void(Sender, const TProgressDetails&)> OnProgressDetails;
    std::function<void(Sender, int ErrCode, const std::string& Message)> OnMessage;
    std::function<void(Sender)> OnTick;
    std::function<void(Sender, bool& abort)> OnCheckTerminate;
    std::function<void(Sender, int SeqNo, const TZipDirEntry& ZipEntry)> OnNewName;
    std::function<void(Sender)> OnDirUpdate;
    std::function<void(Sender, bool IsZipAction, std::string& NewPassword, const std::string& ForFile,
                       unsigned& RepeatCount, TPasswordAction& Action)>
        OnPasswordError;
    std::function<void(Sender, const std::string& ForFile, std::uint32_t FoundCRC, std::uint32_t ExpectedCRC,
                       bool& DoExtract)>
        OnCRC32Error;
    std::function<void(Sender, const std::string& ForFile, bool IsOlder, bool& DoOverwrite, int DirIndex)>
        OnExtractOverwrite;
    std::function<void(Sender, const std::string& ForFile, TZipSkipType SkipType, int ExtError)> OnExtractSkipped;
    std::function<void(Sender, std::string& FileName, bool& IsChanged)> OnSetExtName;
    std::function<void(Sender, const std::string& ForFile, std::string& Comment, bool& IsChanged)> OnFileComment;
    std::function<void(Sender, const std::string& ForFile, std::string& Data, bool& IsChanged)> OnFileExtra;
};

// What the component needs of the GUI layer, bound by the application; the
// component itself knows no GUI. Unset hooks do nothing.
struct TZipGuiHooks {
    std::function<void()> ProcessMessages;                  // handle pending GUI messages
    std::function<void(const std::string&)> ShowErrorBox;  // the component's message box (error kind)
    std::function<void(bool busy)> SetHourglass;            // true: hourglass cursor; false: restore
    std::function<TPasswordAction(const std::string& ForFile, std::string& Password)> PasswordDialog;
    std::function<bool()> IsMainThread;  // default: the thread that created the component
};

// The settings an operation runs with, copied from the component at its start.
struct TZipSettings {
    std::string ExtrBaseDir;
    TZipExtrOptions ExtrOptions = 0;
    bool Unattended = false;
    bool Verbose = false;
    bool Trace = false;
    bool UseDirOnlyEntries = false;
    std::vector<std::string> FSpecArgs;
    std::vector<std::string> FSpecArgsExcl;
    std::string Password;
    unsigned PasswordReqCount = 1;
    TZipCodePage CodePage = TZipCodePage::cpAuto;
    TZipDeleteOpts HowToDelete = TZipDeleteOpts::htdAllowUndo;
    std::string RootDir;
    std::string TempDir;
    void* WindowHandle = nullptr;
};

class TZACore {
public:
    TZACore(TCustomZipArchive* sender, TZipEvents& events);
    virtual ~TZACore() = default;
    TZACore(const TZACore&) = delete;
    TZACore& operator=(const TZACore&) = delete;

    TZipSettings Settings;
    TZipGuiHooks Hooks;
    TZipMessages Messages;
    bool Enabled = false;

    // Error state.
    int ErrorCode() const { return errorCode_; }
    int FullErrorCode() const { return fullErrorCode_; }
    const std::string& ErrorText() const { return errorText_; }
    void ClearErrorCode();
    void SetLibraryError(int fullCode, const std::string& text);

    // Records an error: ErrorCode and the stored text always; the message
    // box unless unattended; OnMessage when bound.
    void RecordError(const EZipArchive& error);
    void RecordError(int messageId, const std::string& extra = {});

    // An exception carrying message id with its text filled in.
    EZipArchive MakeError(int messageId, std::initializer_list<base::FormatArg> args = {}) const;
    // A plain (informational) message through OnMessage, with code 0.
    void ReportMessage(const std::string& text);

    // Operation bracket.
    void StartOperation();
    void EndOperation();
    bool OnMainThread() const { return onMainThread_; }

    bool Cancel = false;

    // The step after every report: OnCheckTerminate when bound, otherwise
    // pending GUI messages on the main thread.
    void AfterReport();

    // Hourglass cursor, nested; only on the main thread.
    void BeginHourglass();
    void EndHourglass();

    // Progress bookkeeping with its events.
    TProgressDetails& Progress() { return progress_; }
    void ProgressEntryCount(int count);
    void ProgressTotalSize(std::int64_t size);
    void ProgressNewItem(const std::string& name, std::int64_t size);
    void ProgressAdvance(std::int64_t bytes);
    void ProgressEndBatch();
    void ProgressExtraItem(const std::string& name, std::int64_t size);
    void ProgressExtraAdvance(std::int64_t count);

protected:
    TCustomZipArchive* sender_;
    TZipEvents& events_;

private:
    void ShowAndNotify();
    void RaiseItemProgress(int perCent);

    int errorCode_ = 0;
    int fullErrorCode_ = 0;
    std::string errorText_;
    TProgressDetails progress_;
    std::thread::id creatorThread_;
    bool onMainThread_ = true;
    int hourglassDepth_ = 0;
};

inline bool HasOption(TZipExtrOptions options, TZipExtrOption option) { return (options & option) != 0; }

}  // namespace archive
