/*
 * TZACore holds the engine's error state, its per-operation state and its progress bookkeeping,
 * and turns each report into component events. Progress calls come in a fixed order:
 * ProgressEntryCount resets everything for a batch, ProgressTotalSize sets the total, then each
 * item gets ProgressNewItem followed by ProgressAdvance calls, and ProgressEndBatch closes the
 * batch. Hourglass changes and message pumping happen only when StartOperation found the caller on
 * the main thread. Errors are stored, shown through the GUI hook unless unattended, and passed to
 * OnMessage.
 */
#include "archive/zip_core.h"

namespace archive {

namespace {

// Above this size the item per cent is computed on hundredths, so that
// position x 100 cannot overflow 32 bits.
constexpr std::uint32_t kSmallItemLimit = 214748;

}  // namespace

int TProgressDetails::TotalPerCent() const {
    if (TotalSize <= 0 || TotalPosition <= 0) return 0;
    // For example, a position of 50 of 200 gives 25.
    return static_cast<int>(100 * TotalPosition / TotalSize);
}

int TProgressDetails::ItemPerCent() const {
    if (ItemSize == 0 || ItemPosition == 0) return 0;
    if (ItemSize < kSmallItemLimit) return static_cast<int>(ItemPosition * 100 / ItemSize);
    // Dividing the size by 100 first avoids overflow. For example, 250000 of 1000000 gives 250000
    // / 10000 = 25; the divisor is never zero because the size is at least the limit here.
    return static_cast<int>(ItemPosition / (ItemSize / 100));
}

TZACore::TZACore(TCustomZipArchive* sender, TZipEvents& events)
    : sender_(sender), events_(events), creatorThread_(std::this_thread::get_id()) {}

void TZACore::ClearErrorCode() {
    errorCode_ = 0;
    errorText_.clear();
}

void TZACore::SetLibraryError(int fullCode, const std::string& text) {
    fullErrorCode_ = fullCode;
    // The code is the low byte of the library's full code; for example, 0x1203 gives 3, while the
    // full value stays in fullErrorCode_.
    errorCode_ = fullCode & 0xFF;
    errorText_ = text;
}

void TZACore::RecordError(const EZipArchive& error) {
    errorCode_ = error.MessageId;
    errorText_ = error.Message();
    ShowAndNotify();
}

void TZACore::RecordError(int messageId, const std::string& extra) {
    errorCode_ = messageId;
    std::string text = Messages.LoadText(messageId);
    // When the message table has no text for the id, a fixed text naming the missing id is used
    // instead.
    if (text.empty())
        text = base::Format("ZipLangXX.res is probably not linked to the executable\r\nMissing String ID is: %d ",
                            {messageId});
    errorText_ = text + extra;
    ShowAndNotify();
}

void TZACore::ShowAndNotify() {
    // The error box appears only when the operation is not unattended and the hook is set;
    // OnMessage is raised either way.
    if (!Settings.Unattended && Hooks.ShowErrorBox) Hooks.ShowErrorBox(errorText_);
    if (events_.OnMessage) events_.OnMessage(sender_, errorCode_, errorText_);
}

EZipArchive TZACore::MakeError(int messageId, std::initializer_list<base::FormatArg> args) const {
    return EZipArchive(messageId, Messages.Format(messageId, args));
}

void TZACore::ReportMessage(const std::string& text) {
    if (events_.OnMessage) events_.OnMessage(sender_, 0, text);
}

void TZACore::StartOperation() {
    // The IsMainThread hook decides when it is set; otherwise the current thread is compared with
    // the creating thread. Cancel is cleared for the new operation.
    onMainThread_ = Hooks.IsMainThread ? Hooks.IsMainThread() : std::this_thread::get_id() == creatorThread_;
    Cancel = false;
}

void TZACore::EndOperation() {
    // Ends any hourglass left on, however deeply nested, with a single hook call.
    if (hourglassDepth_ > 0) {
        hourglassDepth_ = 0;
        if (onMainThread_ && Hooks.SetHourglass) Hooks.SetHourglass(false);
    }
}

void TZACore::AfterReport() {
    // A set OnCheckTerminate handler takes precedence; messages are pumped only when there is none
    // and the call is on the main thread.
    if (events_.OnCheckTerminate) {
        bool abort = false;
        events_.OnCheckTerminate(sender_, abort);
        if (abort) Cancel = true;
    } else if (onMainThread_ && Hooks.ProcessMessages) {
        Hooks.ProcessMessages();
    }
}

void TZACore::BeginHourglass() {
    if (!onMainThread_) return;
    // Calls nest; only the first turns the hourglass on, and EndHourglass turns it off when the
    // depth returns to zero.
    if (hourglassDepth_++ == 0 && Hooks.SetHourglass) Hooks.SetHourglass(true);
}

void TZACore::EndHourglass() {
    if (!onMainThread_ || hourglassDepth_ == 0) return;
    if (--hourglassDepth_ == 0 && Hooks.SetHourglass) Hooks.SetHourglass(false);
}

void TZACore::RaiseItemProgress(int perCent) {
    if (events_.OnItemProgress) events_.OnItemProgress(sender_, progress_.ItemName, progress_.ItemSize, perCent);
}

void TZACore::ProgressEntryCount(int count) {
    // A new batch starts from a cleared record, so item numbers and positions from an earlier
    // batch do not carry over.
    progress_ = TProgressDetails();
    progress_.ItemCount = count;
    progress_.ProgType = TotalFiles2Process;
    if (events_.OnProgress) events_.OnProgress(sender_, TotalFiles2Process, std::string(), count);
}

void TZACore::ProgressTotalSize(std::int64_t size) {
    progress_.TotalSize = size;
    progress_.TotalPosition = 0;
    progress_.BytesWritten = 0;
    progress_.ItemName.clear();
    progress_.ItemSize = 0;
    progress_.ItemPosition = 0;
    progress_.ProgType = TotalSize2Process;
    if (events_.OnProgress) events_.OnProgress(sender_, TotalSize2Process, std::string(), size);
}

void TZACore::ProgressNewItem(const std::string& name, std::int64_t size) {
    ++progress_.ItemNumber;
    progress_.ItemName = name;
    // The item size is kept in 32 bits for the per-cent calculation, while OnProgress is given the
    // full 64-bit size.
    progress_.ItemSize = static_cast<std::uint32_t>(size);
    progress_.ItemPosition = 0;
    progress_.ProgType = NewFile;
    if (events_.OnProgress) events_.OnProgress(sender_, NewFile, name, size);
    if (events_.OnProgressDetails) events_.OnProgressDetails(sender_, progress_);
    RaiseItemProgress(0);
}

void TZACore::ProgressAdvance(std::int64_t bytes) {
    progress_.TotalPosition += bytes;
    progress_.ItemPosition += static_cast<std::uint32_t>(bytes);
    progress_.ProgType = ProgressUpdate;
    if (events_.OnProgress) events_.OnProgress(sender_, ProgressUpdate, progress_.ItemName, bytes);
    if (events_.OnProgressDetails) events_.OnProgressDetails(sender_, progress_);
    // The item and total percentages are derived from the positions just updated.
    RaiseItemProgress(progress_.ItemPerCent());
    if (events_.OnTotalProgress) events_.OnTotalProgress(sender_, progress_.TotalSize, progress_.TotalPerCent());
}

void TZACore::ProgressEndBatch() {
    progress_.ItemName.clear();
    progress_.ItemSize = 0;
    progress_.ItemPosition = 0;
    progress_.ProgType = EndOfBatch;
    if (events_.OnProgress) events_.OnProgress(sender_, EndOfBatch, std::string(), 0);
    if (events_.OnProgressDetails) events_.OnProgressDetails(sender_, progress_);
    // 101 marks the end of the batch for both the item and the total handlers.
    RaiseItemProgress(101);
    if (events_.OnTotalProgress) events_.OnTotalProgress(sender_, 0, 101);
}

// Unlike ProgressNewItem, this neither counts an item nor raises OnProgressDetails.
void TZACore::ProgressExtraItem(const std::string& name, std::int64_t size) {
    progress_.ItemName = name;
    progress_.ItemSize = static_cast<std::uint32_t>(size);
    progress_.ItemPosition = 0;
    progress_.ProgType = NewExtra;
    if (events_.OnProgress) events_.OnProgress(sender_, NewExtra, name, size);
    RaiseItemProgress(0);
}

void TZACore::ProgressExtraAdvance(std::int64_t count) {
    // Only the item position moves; the total position is not changed.
    progress_.ItemPosition += static_cast<std::uint32_t>(count);
    progress_.ProgType = ExtraUpdate;
    if (events_.OnProgress) events_.OnProgress(sender_, ExtraUpdate, progress_.ItemName, count);
    RaiseItemProgress(progress_.ItemPerCent());
}

}  // namespace archive
