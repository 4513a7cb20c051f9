// The library's exported entry points.
#include <new>

#include "archive/zip_call.h"
#include "extract_job.h"
#include "platform/dynamic_library.h"

#ifndef ZIPLIB_VERSION
#define ZIPLIB_VERSION 179
#endif

#ifdef _WIN32
#define ZL_EXPORT extern "C" __declspec(dllexport)
#else
#define ZL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

ziplib::AbortState g_abort;  // the library serves one extraction at a time

}  // namespace

// Refuses a call block with a wrong check value, an older interface version, or no callback or
// archive, before anything else runs.
ZL_EXPORT int32_t ZL_CALL ZL_UnzExec(ZLExtractCall* call) {
    if (!call || call->CheckValue != ZL_CHECK_VALUE || call->Version < ZL_INTERFACE_VERSION || !call->Callback ||
        !call->Archive)
        return ZL_RESULT_BAD_STRUCTURE;
    try {
        return ziplib::RunExtract(*call, g_abort);
    } catch (const std::bad_alloc&) {
        return ZL_RESULT_NO_MEMORY;
    } catch (...) {
        return -6;
    }
}

// Adding to archives is not offered by this build.
ZL_EXPORT int32_t ZL_CALL ZL_ZipExec(void*) { return ZL_RESULT_BAD_STRUCTURE; }

ZL_EXPORT int32_t ZL_CALL ZL_Version() { return ZIPLIB_VERSION; }

ZL_EXPORT int32_t ZL_CALL ZL_PrivVersion() { return ZIPLIB_VERSION * 10000 + 102; }

// Key 0 is ignored. Run makes every key odd and resets it to 0 when its extraction ends, so a
// stale key stops nothing.
ZL_EXPORT void ZL_CALL ZL_Abort(int32_t key) {
    if (key != 0 && key == g_abort.key.load()) g_abort.requested = true;
}

ZL_EXPORT const char* ZL_CALL ZL_Path() {
    // Computed on the first call and kept, so the returned pointer stays valid while the library
    // is loaded.
    static const std::string path = platform::ModuleFileName(reinterpret_cast<const void*>(&ZL_Path));
    return path.c_str();
}
