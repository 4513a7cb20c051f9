/*
 * Binds the archive engine to the zip library, which is loaded at run time, and answers the
 * library's callbacks during an extraction. Loading is counted with usage bits: LoadFor sets a bit
 * and loads the library if it is not loaded yet, and Release clears a bit and unloads once none
 * are left. ExtractCall holds two bits for the length of one library run. While the library runs,
 * it calls back through Callback, Answer and HandleAction. These turn each callback record into
 * progress bookkeeping and component events, and they write the answers back into the same record.
 */
#include "archive/zip_dynamic_bind.h"

#include <algorithm>
#include <cstring>

#include "base/paths.h"
#include "base/text.h"
#include "platform/dynamic_library.h"
#include "platform/file_names.h"

namespace archive {

namespace {

constexpr std::size_t kMaxReply = ZL_REPLY_SIZE - 1;  // the reply buffer keeps its terminating zero
constexpr std::size_t kMaxPassword = 80;
// HandlePassword caps the repeat count it passes back at this value; a handler asking for 40
// repeats gets 15.
constexpr unsigned kMaxRepeat = 15;

// Copies a reply into the record's reply buffer, cut to fit with its zero.
std::size_t CopyReply(ZLCallbackRecord& record, const std::string& text, std::size_t limit = kMaxReply) {
    // The smallest of the three limits wins: a 100-character password with limit 80 copies 80
    // bytes and puts the zero at index 80.
    const std::size_t n = std::min({text.size(), limit, kMaxReply});
    std::memcpy(record.U.Reply, text.data(), n);
    record.U.Reply[n] = '\0';
    return n;
}

// Used to refuse an extraction rename that would turn a file name into a directory name, or a
// directory name into a file name.
bool IsDirectoryName(const std::string& name) {
    return !name.empty() && (name.back() == '\\' || name.back() == '/');
}

// Pointers in the library's records may be null; these become empty strings.
std::string Text(const char* p) { return p ? std::string(p) : std::string(); }

template <typename T>
T EntryPoint(platform::DynamicLibrary& library, const char* name) {
    return reinterpret_cast<T>(library.EntryPoint(name));
}

}  // namespace

TZADynamicBind::TZADynamicBind(TCustomZipArchive* sender, TZipEvents& events) : TZACore(sender, events) {}

TZADynamicBind::~TZADynamicBind() { Unload(); }

std::string TZADynamicBind::LibraryFile() const {
    // With no directory set, only the bare library name is passed to the loader. A directory that
    // ends in ':' gets the name appended with no delimiter. If the built path does not exist, the
    // bare name is used again.
    if (directory_.empty()) return kZipLibraryName;
    std::string directory = directory_;
    if (directory[0] == '.') directory = platform::ProgramDirectory() + directory;
    const std::string path = directory.back() == ':' ? directory + kZipLibraryName
                                                     : base::IncludeTrailingPathDelimiter(directory) + kZipLibraryName;
    return platform::FileExists(path) ? platform::ResolveFileName(path) : std::string(kZipLibraryName);
}

// The library is loaded only once. Later calls just add their usage bit and return the version
// that was already read. The catch ends the hourglass on failure too, so the nesting stays
// balanced.
int TZADynamicBind::LoadFor(unsigned usageBit) {
    usage_ |= usageBit;
    if (!library_) {
        BeginHourglass();
        try {
            LoadFile(LibraryFile());
        } catch (...) {
            EndHourglass();
            throw;
        }
        EndHourglass();
        if (Settings.Verbose) ReportMessage(Messages.Format(LD_DllLoaded, {libraryPath_}));
    }
    return version_;
}

void TZADynamicBind::LoadFile(const std::string& path) {
    // Any library that is already loaded is released before the new one is opened.
    Unload();
    int errorCode = 0;
    std::string errorText;
    library_ = platform::DynamicLibrary::Open(path, errorCode, errorText);
    if (!library_) {
        if (Settings.Verbose || Settings.Trace)
            ReportMessage(base::Format("Error [%d %s] loading %s", {errorCode, errorText, path}));
        throw MakeError(LD_NoDll, {path});
    }
    // Each entry point is looked up only when the one before was found.
    platform::DynamicLibrary& lib = *library_;
    // If any entry point is missing, the chain stops and version_ stays 0 from Unload. The range
    // check below then rejects the library with LD_BadDll.
    if ((unzExec_ = EntryPoint<ZLUnzExecFunc>(lib, "ZL_UnzExec")) &&
        (zipExec_ = EntryPoint<ZLZipExecFunc>(lib, "ZL_ZipExec")) &&
        (versionFunc_ = EntryPoint<ZLVersionFunc>(lib, "ZL_Version")) &&
        (privVersionFunc_ = EntryPoint<ZLPrivVersionFunc>(lib, "ZL_PrivVersion")) &&
        (abortFunc_ = EntryPoint<ZLAbortFunc>(lib, "ZL_Abort")) && (pathFunc_ = EntryPoint<ZLPathFunc>(lib, "ZL_Path"))) {
        privVersion_ = privVersionFunc_();
        version_ = versionFunc_();
        libraryPath_ = Text(pathFunc_());
    }
    if (version_ < kMinimumVersion || version_ > kMaximumVersion) {
        const std::string shownPath = libraryPath_;
        Unload();
        // All usage bits are cleared, so no holder still counts on a library that has been
        // dropped.
        usage_ = 0;
        throw MakeError(LD_BadDll, {shownPath});
    }
}

// libraryPath_ and usage_ are left as they are; only the handle, the entry points and the versions
// are reset.
void TZADynamicBind::Unload() {
    library_.reset();
    unzExec_ = nullptr;
    zipExec_ = nullptr;
    versionFunc_ = nullptr;
    privVersionFunc_ = nullptr;
    abortFunc_ = nullptr;
    pathFunc_ = nullptr;
    version_ = 0;
    privVersion_ = 0;
}

void TZADynamicBind::Release(unsigned usageBit) {
    usage_ &= ~usageBit;
    // The library stays loaded while any other bit is set. With kDllLoadSet also held, releasing
    // the operation bit does not unload it.
    if (usage_ == 0 && library_) {
        if (Settings.Verbose) ReportMessage(Messages.Format(LD_DllUnloaded, {libraryPath_}));
        Unload();
    }
}

int TZADynamicBind::ExtractCall(ZLExtractCall& block) {
    // The guard clears kOperationNeedsLibrary on every exit from this method, thrown errors
    // included.
    struct ReleaseOnExit {
        TZADynamicBind& bind;
        ~ReleaseOnExit() { bind.Release(kOperationNeedsLibrary); }
    } releaseOnExit{*this};
    if (LoadFor(kOperationNeedsLibrary) <= kMinimumVersion - 1) {
        // Clearing every bit first lets Release(0) unload the library even when other holders had
        // set bits.
        usage_ = 0;
        Release(0);
        throw MakeError(LD_BadDll, {libraryPath_});
    }
    // While this bit is set, a Release of any other bit, for example one made from an event
    // handler during the run, cannot unload the library that is running.
    LoadFor(kExtractRunning);
    int result;
    try {
        result = unzExec_(&block);
    } catch (...) {
        result = -7;
    }
    // The abort key that the library reported during the run applies only to that run.
    abortKey_ = 0;
    Release(kExtractRunning);
    // Non-negative results are returned to the caller. Each known negative result becomes its own
    // exception, and any other negative result is passed to DLL_Critical as a format argument.
    if (result >= 0) return result;
    switch (result) {
        case ZL_RESULT_CANCELLED: throw MakeError(DLL_UserCancelled);
        case ZL_RESULT_ABORTED: throw MakeError(DLL_Aborting);
        case ZL_RESULT_HANDLER_EXCEPTION: throw MakeError(DLL_HandlerException);
        case ZL_RESULT_NO_MEMORY: throw MakeError(DLL_NoMemory);
        case ZL_RESULT_BAD_STRUCTURE: throw MakeError(DLL_BadStructure);
        default: throw MakeError(DLL_Critical, {result});
    }
}

void TZADynamicBind::Abort() {
    // Setting Cancel makes the next callback answer cancel, even when no abort entry point is
    // available.
    Cancel = true;
    if (library_ && abortFunc_) abortFunc_(abortKey_);
}

void TZADynamicBind::SetDLLDirectory(const std::string& directory) {
    std::string value = base::NormalizePathDelimiters(directory);
    // A trailing delimiter is removed ("lib\" becomes "lib"); LibraryFile adds it back when it
    // builds the path.
    if (!value.empty() && value.back() == base::PathDelim) value.pop_back();
    directory_ = value;  // a loaded library stays; the directory applies to the next load
}

void TZADynamicBind::SetDllLoad(bool load) {
    // The kDllLoadSet bit keeps the library loaded between operations until it is released.
    if (load)
        LoadFor(kDllLoadSet);
    else
        Release(kDllLoadSet);
}

std::int32_t ZL_CALL TZADynamicBind::Callback(void* caller, ZLCallbackRecord* record) {
    auto* self = static_cast<TZADynamicBind*>(caller);
    // A missing object or record cancels the run instead of being dereferenced.
    if (!self || !record) return ZL_CALLBACK_CANCEL;
    return self->Answer(*record);
}

std::int32_t TZADynamicBind::Answer(ZLCallbackRecord& record) {
    // Only the low six bits select the action.
    const int action = record.ActionCode & 0x3F;
    try {
        HandleAction(action, record);
        if (action != ZL_ACTION_ABORT_KEY) AfterReport();
    } catch (const std::exception& e) {
        if (handlerException_.empty())
            handlerException_ = " #" + base::IntToStr(action) + " \"" + e.what() + "\"";
        Cancel = true;
    }
    // While an exception text is recorded, every answer reports a failed handler instead of
    // continue or cancel.
    if (!handlerException_.empty()) return ZL_CALLBACK_HANDLER_FAILED;
    return Cancel ? ZL_CALLBACK_CANCEL : ZL_CALLBACK_CONTINUE;
}

void TZADynamicBind::HandleAction(int action, ZLCallbackRecord& record) {
    const std::string name = Text(record.EntryName);
    switch (action) {
        case ZL_ACTION_TICK:
            if (events_.OnTick) events_.OnTick(sender_);
            break;
        case ZL_ACTION_NEW_ENTRY: ProgressNewItem(name, record.U.In.Size); break;
        case ZL_ACTION_PROGRESS: ProgressAdvance(record.U.In.Size); break;
        case ZL_ACTION_END_OF_BATCH: ProgressEndBatch(); break;
        case ZL_ACTION_MESSAGE: {
            const int code = record.Arg1;
            std::string text = name;
            if (code != 0) {
                // While a handler exception is pending, a library message whose low byte is 9 is
                // replaced by the GE_EventEx text followed by the stored exception.
                if ((code & 0xFF) == 9 && !handlerException_.empty()) text = Messages.Text(GE_EventEx) + handlerException_;
                SetLibraryError(code, text);
                // HandleSkipped compares against this code to reuse the library's own text.
                lastLibraryMessageCode_ = code;
            }
            if (events_.OnMessage) events_.OnMessage(sender_, code, text);
            break;
        }
        case ZL_ACTION_ENTRY_COUNT: ProgressEntryCount(record.Arg1); break;
        case ZL_ACTION_TOTAL_SIZE: ProgressTotalSize(record.U.In.Size); break;
        case ZL_ACTION_NEW_NAME: break;  // adding only
        case ZL_ACTION_PASSWORD: HandlePassword(record); break;
        case ZL_ACTION_CRC_ERROR: {
            bool doExtract = true;
            if (events_.OnCRC32Error)
                events_.OnCRC32Error(sender_, name, static_cast<std::uint32_t>(record.U.In.Arg2),
                                     static_cast<std::uint32_t>(record.Arg1), doExtract);
            // Extraction goes ahead by default. Declining answers no-to-all.
            record.ActionCode = doExtract ? ZL_REPLY_YES : ZL_REPLY_NO_TO_ALL;
            break;
        }
        case ZL_ACTION_OVERWRITE:
            if (events_.OnExtractOverwrite) {
                bool doOverwrite = record.Arg1 != 0;
                // Without a handler, ActionCode is left as the library set it. The file counts as
                // older unless Arg3 is 2, and Arg1 gives the default choice.
                events_.OnExtractOverwrite(sender_, name, record.U.In.Arg3 != 2, doOverwrite, record.U.In.Arg2);
                record.ActionCode = doOverwrite ? ZL_REPLY_YES : ZL_REPLY_NO;
            }
            break;
        case ZL_ACTION_SKIPPED: HandleSkipped(record); break;
        case ZL_ACTION_COMMENT:
            if (events_.OnFileComment) {
                std::string comment = Text(static_cast<const char*>(record.U.In.Data));
                bool changed = false;
                events_.OnFileComment(sender_, name, comment, changed);
                if (changed) {
                    // Arg1 receives the length actually copied, which is at most kMaxReply.
                    record.Arg1 = static_cast<std::int32_t>(CopyReply(record, comment));
                    record.ActionCode = ZL_REPLY_YES;
                }
            }
            break;
        case ZL_ACTION_MEMORY:  // no extraction into memory here
            record.U.In.Size = 0;
            record.ActionCode = ZL_REPLY_NO;
            break;
        case ZL_ACTION_EXTRA_DATA:
            if (events_.OnFileExtra) {
                const char* data = static_cast<const char*>(record.U.In.Data);
                // Arg1 gives the data length; a negative value is treated as 0.
                std::string extra = data ? std::string(data, static_cast<std::size_t>(std::max(record.Arg1, 0))) : "";
                bool changed = false;
                events_.OnFileExtra(sender_, name, extra, changed);
                if (changed) {
                    record.Arg1 = static_cast<std::int32_t>(extra.size());
                    // Data too long for the reply buffer is handed over by pointer. longReply_
                    // keeps it alive until a later long reply replaces it. Arg1 still gives the
                    // full size.
                    if (extra.size() > kMaxReply) {
                        longReply_ = std::move(extra);
                        record.U.In.Data = longReply_.data();
                    } else {
                        CopyReply(record, extra);
                    }
                    record.ActionCode = ZL_REPLY_YES;
                }
            }
            break;
        case ZL_ACTION_EXTRA_ITEM:
            ProgressExtraItem(Messages.Text(PR_Progress + record.Arg1), record.U.In.Size);
            break;
        case ZL_ACTION_EXTRA_PROGRESS: ProgressExtraAdvance(record.Arg1); break;
        case ZL_ACTION_EXTRACT_NAME:
            if (events_.OnSetExtName) {
                std::string newName = name;
                bool changed = false;
                events_.OnSetExtName(sender_, newName, changed);
                // The rename is sent only if the handler reports a change, the name really
                // differs, and it keeps its file-or-directory kind. For example, "a/" renamed to
                // "b.txt" is ignored.
                if (changed && newName != name && IsDirectoryName(newName) == IsDirectoryName(name)) {
                    CopyReply(record, newName);
                    record.ActionCode = ZL_REPLY_YES;
                }
            }
            break;
        case ZL_ACTION_ABORT_KEY: abortKey_ = record.Arg1; break;
        default: break;
    }
}

// The answer comes from the first of these that applies: the password event, then unattended mode
// (which records PW_UnatExtract and cancels), then the dialog hook. If none applies, the answer
// stays Cancel and the reply is no.
void TZADynamicBind::HandlePassword(ZLCallbackRecord& record) {
    const std::string forFile = Text(record.EntryName);
    std::string password;
    unsigned repeat = static_cast<unsigned>(std::max(record.Arg1, 0));
    TPasswordAction action = TPasswordAction::Cancel;
    if (events_.OnPasswordError) {
        // With the event bound, the default action is OK, so a handler that only sets the password
        // supplies it.
        action = TPasswordAction::OK;
        events_.OnPasswordError(sender_, record.IsZipAction != 0, password, forFile, repeat, action);
    } else if (Settings.Unattended) {
        RecordError(PW_UnatExtract);
    } else if (Hooks.PasswordDialog) {
        action = Hooks.PasswordDialog(forFile, password);
    }
    if (action == TPasswordAction::Abort) Cancel = true;
    // An empty password counts as declined, even when the action is OK.
    if (action == TPasswordAction::OK && !password.empty()) {
        CopyReply(record, password, kMaxPassword);
        record.ActionCode = ZL_REPLY_YES;
        record.Arg1 = static_cast<std::int32_t>(std::min(repeat, kMaxRepeat));
    } else {
        record.ActionCode = action == TPasswordAction::NoToAll ? ZL_REPLY_NO_TO_ALL : ZL_REPLY_NO;
        record.Arg1 = 0;
    }
}

void TZADynamicBind::HandleSkipped(ZLCallbackRecord& record) {
    const std::string forFile = Text(record.EntryName);
    const int code = record.Arg1;
    // The library numbers its skip reasons from 1; the events receive them counted from 0.
    const int skipType = record.U.In.Arg2 - 1;
    const std::string skipText = Messages.Format(GE_Skipped, {forFile, skipType});
    if (code != 0) {
        // The library's own message about this failure says more than the skip.
        const std::string text = code == lastLibraryMessageCode_ && !ErrorText().empty() ? ErrorText() : skipText;
        SetLibraryError(code, text);
    }
    if (events_.OnExtractSkipped)
        events_.OnExtractSkipped(sender_, forFile, skipType, code);
    else if (events_.OnMessage)
        events_.OnMessage(sender_, GE_Unknown, skipText);
}

}  // namespace archive
