// The run-time's text-file output over the system's file functions.
#include "platform/text_file.h"

#include <cstdint>

#include "base/exception.h"
#include "platform/os_error.h"

// After our own names of the Windows error numbers, which it defines again.
#include <windows.h>

namespace platform {

namespace {

// The handle is kept in the descriptor field; -1 is the invalid handle.
HANDLE Handle(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd)); }

}  // namespace

TextFileWriter::TextFileWriter(const std::string& fileName) : fileName_(fileName) {
    const HANDLE h = ::CreateFileA(fileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw base::EInOutError(static_cast<int>(::GetLastError()));
    fd_ = static_cast<int>(reinterpret_cast<std::intptr_t>(h));
}

TextFileWriter::~TextFileWriter() {
    if (fd_ != -1) ::CloseHandle(Handle(fd_));
}

void TextFileWriter::Fail(int error) {
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) throw base::EInOutError(IN_OUT_DISK_FULL);
    throw base::EInOutError(error);
}

void TextFileWriter::WriteLine(const std::string& line) {
    if (fd_ == -1) throw base::EInOutError(ERROR_INVALID_HANDLE);
    const std::string bytes = line + "\r\n";
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        if (!::WriteFile(Handle(fd_), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr))
            Fail(static_cast<int>(::GetLastError()));
        if (n == 0) throw base::EInOutError(IN_OUT_DISK_FULL);
        done += n;
    }
}

void TextFileWriter::Close() {
    if (fd_ == -1) return;
    const HANDLE h = Handle(fd_);
    fd_ = -1;
    if (!::CloseHandle(h)) Fail(static_cast<int>(::GetLastError()));
}

}  // namespace platform
