// The zip library's reader: an extraction call on the input archive with a
// password, answering the library's questions as the component does; flag
// bit 0 writes the entries (else they are only tested).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "archive/zip_call.h"
#include "extract_job.h"
#include "fuzz_support.h"

namespace {

// The low six bits of the action code pick the question. A password question gets a fixed reply
// copied into the record and a yes; an overwrite question gets a yes. Any other question is left
// as it is, and extraction always continues.
int32_t ZL_CALL Answer(void*, ZLCallbackRecord* record) {
    switch (record->ActionCode & 0x3f) {
    case ZL_ACTION_PASSWORD:
        std::strcpy(record->U.Reply, "geheim");
        record->ActionCode = ZL_REPLY_YES;
        break;
    case ZL_ACTION_OVERWRITE:
        record->ActionCode = ZL_REPLY_YES;
        break;
    default:
        break;
    }
    return ZL_CALLBACK_CONTINUE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Bit 0 of the flags selects writing: Test is 0 when it is set and -1 otherwise.
    const std::uint8_t flags = fuzz::TakeFlags(data, size);
    const std::string archiveName = fuzz::ScratchDirectory() + "library.zip";
    const std::string destination = fuzz::ScratchDirectory() + "uitgepakt/";
    fuzz::WriteFile(archiveName, std::string_view(reinterpret_cast<const char*>(data), size));
    std::filesystem::create_directories(destination);

    ZLExtractCall call{};
    call.Version = ZL_INTERFACE_VERSION;
    call.CheckValue = ZL_CHECK_VALUE;
    call.Callback = Answer;
    call.Password = "vestaro";
    call.Test = (flags & 1) ? 0 : -1;
    call.Reserved44 = -1;
    call.Verbose = -1;
    call.DirNames = -1;
    call.OverWrite = -1;
    call.Archive = archiveName.c_str();
    // Two password requests are allowed, so the callback's answer can be tried after the password
    // set in the call.
    call.PasswordRequests = 2;
    call.Destination = destination.c_str();
    ziplib::AbortState abort;
    (void)ziplib::RunExtract(call, abort);

    // The destination is removed so the next input starts with an empty one; errors are ignored.
    std::error_code ignored;
    std::filesystem::remove_all(destination, ignored);
    return 0;
}
