// A test build of the zip library: its version and the result of its extract
// call come from the environment (FAKE_ZL_VERSION, FAKE_ZL_RESULT); it hands
// over a fixed abort key, reports one progress step and remembers the key
// ZL_Abort was given.
#include <cstdlib>

#include "archive/zip_call.h"

#ifdef _WIN32
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
int32_t g_lastAbortKey = 0;
int32_t EnvNumber(const char* name, int32_t fallback) {
    const char* value = std::getenv(name);
    return value ? static_cast<int32_t>(std::atoi(value)) : fallback;
}
}  // namespace

constexpr int32_t kFakeKey = 0x5A17C0DE;

FAKE_EXPORT int32_t ZL_CALL ZL_UnzExec(ZLExtractCall* call) {
    ZLCallbackRecord record{};
    record.ActionCode = ZL_ACTION_ABORT_KEY;
    record.Arg1 = kFakeKey;
    call->Callback(call->Caller, &record);
    record = ZLCallbackRecord{};
    record.ActionCode = ZL_ACTION_PROGRESS;
    record.EntryName = "entry";
    record.U.In.Size = 1;
    call->Callback(call->Caller, &record);
    return EnvNumber("FAKE_ZL_RESULT", 0);
}
FAKE_EXPORT int32_t ZL_CALL ZL_ZipExec(void*) { return 0; }
FAKE_EXPORT int32_t ZL_CALL ZL_Version() { return EnvNumber("FAKE_ZL_VERSION", 179); }
FAKE_EXPORT int32_t ZL_CALL ZL_PrivVersion() { return 1; }
FAKE_EXPORT void ZL_CALL ZL_Abort(int32_t key) { g_lastAbortKey = key; }
FAKE_EXPORT const char* ZL_CALL ZL_Path() { return "fake ZipLib179.dll"; }
FAKE_EXPORT int32_t Fake_LastAbortKey() { return g_lastAbortKey; }
FAKE_EXPORT void Fake_Reset() { g_lastAbortKey = 0; }
