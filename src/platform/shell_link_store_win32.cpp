// Saving and loading shortcut files through the system's shell-link object:
// IShellLinkA for the properties, IPersistFile for the file.
#include "platform/shell_link_file.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlguid.h>
#include <shobjidl.h>

#include <string>

namespace platform {
namespace {

// The component-object library for this thread, as long as an operation runs.
class ComScope {
public:
    // Keeping the result lets CoUninitialize run only after a successful CoInitializeEx, S_FALSE
    // for an already initialized thread included; a thread in another apartment mode gets a
    // failure and is left as it was.
    ComScope() : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(result_)) ::CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT result_;
};

// Owns one interface pointer and releases it at destruction; copies are deleted so the release
// happens once, and Out hands the slot to a call that fills it.
template <typename T>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() {
        if (p_) p_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    T** Out() { return &p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// Both interfaces of a new link object; false when either is missing.
bool CreateLink(ComRef<IShellLinkA>& link, ComRef<IPersistFile>& file) {
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                  reinterpret_cast<void**>(link.Out()))))
        return false;
    // Both interfaces belong to the same object, so properties set through link are what file
    // saves.
    return SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.Out())));
}

// The 16-bit form of an 8-bit file name, in the program's code page.
std::wstring WideName(const std::string& name) {
    // The first call asks for the length with the terminator; when it fails the result is one zero
    // character.
    const int n = ::MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, nullptr, 0);
    std::wstring wide(n > 0 ? static_cast<std::size_t>(n) : 1, L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide.data(), n);
    return wide;
}

std::string Text(const char* buffer) { return std::string(buffer); }

}  // namespace

bool ShellLinkObject::Save(const std::string& fileName) const {
    // Declared first, com is destroyed last, after link and file are released.
    ComScope com;
    ComRef<IShellLinkA> link;
    ComRef<IPersistFile> file;
    if (!CreateLink(link, file)) return false;
    link->SetArguments(arguments_.c_str());
    link->SetDescription(description_.c_str());
    link->SetHotkey(hotKey_);
    // The setters' results are not checked; only the file save decides the return.
    if (!iconFile_.empty()) link->SetIconLocation(iconFile_.c_str(), iconIndex_);
    link->SetPath(path_.c_str());
    link->SetShowCmd(static_cast<int>(showCommand_));
    link->SetWorkingDirectory(workingDirectory_.c_str());
    // FALSE keeps the name from becoming the object's current file.
    return SUCCEEDED(file->Save(WideName(fileName).c_str(), FALSE));
}

bool ShellLinkObject::Load(const std::string& fileName) {
    ComScope com;
    ComRef<IShellLinkA> link;
    ComRef<IPersistFile> file;
    if (!CreateLink(link, file)) return false;
    if (FAILED(file->Load(WideName(fileName).c_str(), STGM_READ))) return false;
    // One buffer serves every getter and is emptied before each, so a getter that writes nothing
    // yields an empty string, not the previous value.
    char buffer[MAX_PATH + 1] = {};
    int index = 0;
    WORD hotKey = 0;
    int show = 0;
    buffer[0] = '\0';
    link->GetArguments(buffer, sizeof buffer);
    arguments_ = Text(buffer);
    buffer[0] = '\0';
    link->GetDescription(buffer, sizeof buffer);
    description_ = Text(buffer);
    link->GetHotkey(&hotKey);
    hotKey_ = hotKey;
    buffer[0] = '\0';
    link->GetIconLocation(buffer, sizeof buffer, &index);
    iconFile_ = Text(buffer);
    iconIndex_ = index;
    buffer[0] = '\0';
    // SLGP_RAWPATH asks for the path as stored, with environment variables unexpanded.
    link->GetPath(buffer, sizeof buffer, nullptr, SLGP_RAWPATH);
    path_ = Text(buffer);
    link->GetShowCmd(&show);
    showCommand_ = static_cast<std::uint32_t>(show);
    buffer[0] = '\0';
    link->GetWorkingDirectory(buffer, sizeof buffer);
    workingDirectory_ = Text(buffer);
    return true;
}

}  // namespace platform
