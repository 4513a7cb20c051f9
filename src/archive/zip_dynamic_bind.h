// Binding of the external zip library "ZipLib179.dll": loading on demand,
// the version check, the usage bits that keep it loaded, the extract call,
// the abort key and the answers to the library's callbacks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "archive/zip_call.h"
#include "archive/zip_core.h"

namespace platform {
class DynamicLibrary;
}

namespace archive {

inline constexpr const char* kZipLibraryName = "ZipLib179.dll";

class TZADynamicBind : public TZACore {
public:
    // Usage bits; the library stays loaded while any is set.
    static constexpr unsigned kExtractRunning = 1;
    static constexpr unsigned kOperationNeedsLibrary = 2;
    static constexpr unsigned kDllLoadSet = 4;
    static constexpr int kMinimumVersion = 179;
    static constexpr int kMaximumVersion = 300;

    TZADynamicBind(TCustomZipArchive* sender, TZipEvents& events);
    ~TZADynamicBind() override;

    // Loads for a usage bit and returns the version; raises EZipArchive
    // (10650 the file cannot be loaded, 10651 old or corrupt).
    int LoadFor(unsigned usageBit);
    void Release(unsigned usageBit);

    // Calls the library's extract entry; the number of entries processed.
    // Negative results raise EZipArchive (10120, 10118, 10123, 10121, 10122, 10124).
    int ExtractCall(ZLExtractCall& block);

    // Sets the cancel flag and, with a library loaded, passes the abort key.
    void Abort();

    void SetDLLDirectory(const std::string& directory);
    const std::string& DLLDirectory() const { return directory_; }
    void SetDllLoad(bool load);
    bool Loaded() const { return library_ != nullptr; }

    int Version() const { return version_; }
    int PrivVersion() const { return privVersion_; }
    const std::string& LibraryPath() const { return libraryPath_; }
    std::int32_t AbortKey() const { return abortKey_; }
    unsigned UsageBits() const { return usage_; }

    // The text kept from the first event handler that raised during a
    // callback of this operation (empty when none).
    const std::string& HandlerException() const { return handlerException_; }
    void ClearHandlerException() { handlerException_.clear(); }

    // The callback handed to the library in the call block.
    static std::int32_t ZL_CALL Callback(void* caller, ZLCallbackRecord* record);

private:
    std::string LibraryFile() const;
    void LoadFile(const std::string& path);
    void Unload();
    void HandleAction(int action, ZLCallbackRecord& record);
    void HandlePassword(ZLCallbackRecord& record);
    void HandleSkipped(ZLCallbackRecord& record);
    std::int32_t Answer(ZLCallbackRecord& record);

    std::unique_ptr<platform::DynamicLibrary> library_;
    ZLUnzExecFunc unzExec_ = nullptr;
    ZLZipExecFunc zipExec_ = nullptr;
    ZLVersionFunc versionFunc_ = nullptr;
    ZLPrivVersionFunc privVersionFunc_ = nullptr;
    ZLAbortFunc abortFunc_ = nullptr;
    ZLPathFunc pathFunc_ = nullptr;
    int version_ = 0;
    int privVersion_ = 0;
    std::string libraryPath_ = kZipLibraryName;
    unsigned usage_ = 0;
    std::int32_t abortKey_ = 0;
    std::string directory_;
    std::string handlerException_;
    std::string longReply_;       // data handed back by pointer, alive until the next callback
    int lastLibraryMessageCode_ = 0;
};

}  // namespace archive
