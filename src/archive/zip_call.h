/* The records the archive component and the zip library exchange: the extract
 * call block handed to ZL_UnzExec and the callback record the library fills in
 * for every report. Shared, as plain C, by both sides.
 *
 * On a 32-bit build both are exactly the library's published byte layouts
 * (checked below); on a 64-bit build the fields that hold pointers are
 * pointer-sized and every field keeps its order. Integers are little-endian;
 * Boolean fields hold -1 for true and 0 for false. */
#ifndef VESTARO_ARCHIVE_ZIP_CALL_H
#define VESTARO_ARCHIVE_ZIP_CALL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define ZL_CALL __stdcall
#else
#define ZL_CALL
#endif

enum {
    ZL_INTERFACE_VERSION = 179, /* version the component speaks */
    ZL_CHECK_VALUE = 7,         /* last field of a well-formed call block */
    ZL_REPLY_SIZE = 512         /* reply text buffer of the callback record */
};

/* Callback actions (low 6 bits of ActionCode). */
enum {
    ZL_ACTION_TICK = 0,
    ZL_ACTION_NEW_ENTRY = 1,
    ZL_ACTION_PROGRESS = 2,
    ZL_ACTION_END_OF_BATCH = 3,
    ZL_ACTION_MESSAGE = 4,
    ZL_ACTION_ENTRY_COUNT = 5,
    ZL_ACTION_TOTAL_SIZE = 6,
    ZL_ACTION_NEW_NAME = 7,
    ZL_ACTION_PASSWORD = 8,
    ZL_ACTION_CRC_ERROR = 9,
    ZL_ACTION_OVERWRITE = 10,
    ZL_ACTION_SKIPPED = 11,
    ZL_ACTION_COMMENT = 12,
    ZL_ACTION_MEMORY = 13,
    ZL_ACTION_EXTRA_DATA = 14,
    ZL_ACTION_EXTRA_ITEM = 15,
    ZL_ACTION_EXTRA_PROGRESS = 16,
    ZL_ACTION_EXTRACT_NAME = 17,
    ZL_ACTION_ABORT_KEY = 18
};

/* Replies written into ActionCode for questions. */
enum { ZL_REPLY_YES = -1, ZL_REPLY_NO = -2, ZL_REPLY_NO_TO_ALL = -3 };

/* Callback results. */
enum { ZL_CALLBACK_CONTINUE = 0, ZL_CALLBACK_CANCEL = 1, ZL_CALLBACK_HANDLER_FAILED = 10106 };

/* Negative results of ZL_UnzExec. */
enum {
    ZL_RESULT_CANCELLED = -1,
    ZL_RESULT_ABORTED = -2,
    ZL_RESULT_HANDLER_EXCEPTION = -3,
    ZL_RESULT_NO_MEMORY = -4,
    ZL_RESULT_BAD_STRUCTURE = -5
};

typedef struct ZLCallbackRecord {
    int32_t Reserved0;          /* 0 */
    int32_t Reserved4;          /* 4 */
    int32_t IsZipAction;        /* 8: non-zero for adding, 0 for extraction */
    int32_t ActionCode;         /* 12: action (low 6 bits); reply code on return */
    int32_t Arg1;               /* 16: error code, count, checksum, key, length; reply number */
    const char* EntryName;      /* 20: zero-terminated entry name */
    union {
        struct {
            int64_t Size;       /* 24: size or byte count */
            int64_t Written;    /* 32: bytes written (adding only) */
            void* Data;         /* 40: second text or data block; long reply data; memory granted */
            int32_t Arg2;       /* 44: found checksum, directory index, skip type + 1 */
            int32_t Arg3;       /* 48: 2 = the existing file is not older */
        } In;
        char Reply[ZL_REPLY_SIZE]; /* 24: reply text, zero-terminated */
    } U;
} ZLCallbackRecord;

typedef int32_t(ZL_CALL* ZLCallback)(void* caller, ZLCallbackRecord* record);

/* One entry to extract: a name or mask. */
typedef struct ZLFileSpec {
    const char* Name;           /* 0 */
    int32_t Reserved[7];        /* 4 .. 31 */
} ZLFileSpec;

typedef struct ZLExtractCall {
    void* WindowHandle;         /* 0: 0 when unattended */
    void* Caller;               /* 4: passed back as the first callback argument */
    int32_t Version;            /* 8: ZL_INTERFACE_VERSION */
    ZLCallback Callback;        /* 12 */
    int32_t Trace;              /* 16 */
    int32_t Reserved20;         /* 20 */
    int32_t Reserved24;         /* 24 */
    const char* Password;       /* 28 */
    int32_t Test;               /* 32 */
    int32_t Reserved36;         /* 36: 0 */
    int32_t Reserved40;         /* 40: 0 */
    int32_t Reserved44;         /* 44: -1 */
    int32_t Verbose;            /* 48 */
    int32_t Update;             /* 52 */
    int32_t Freshen;            /* 56 */
    int32_t DirNames;           /* 60 */
    int32_t OverWrite;          /* 64 */
    int32_t SpecCount;          /* 68: 0 means every entry */
    const char* Archive;        /* 72 */
    ZLFileSpec* Specs;          /* 76 */
    int32_t Reserved80;         /* 80 */
    int32_t MemoryOutput;       /* 84 */
    void* OutputBuffer;         /* 88 */
    int32_t OutputSize;         /* 92 */
    int32_t MemoryInput;        /* 96 */
    const void* InputBuffer;    /* 100 */
    int32_t InputSize;          /* 104 */
    int32_t PasswordRequests;   /* 108 */
    const char* Destination;    /* 112: with trailing delimiter, or 0 */
    int32_t Reserved116[8];     /* 116 .. 147 */
    int32_t CheckValue;         /* 148: ZL_CHECK_VALUE */
} ZLExtractCall;

/* The library's entry points. */
typedef int32_t(ZL_CALL* ZLUnzExecFunc)(ZLExtractCall* call);
typedef int32_t(ZL_CALL* ZLZipExecFunc)(void* call);
typedef int32_t(ZL_CALL* ZLVersionFunc)(void);
typedef int32_t(ZL_CALL* ZLPrivVersionFunc)(void);
typedef void(ZL_CALL* ZLAbortFunc)(int32_t key);
typedef const char*(ZL_CALL* ZLPathFunc)(void);

#ifdef __cplusplus
}  /* extern "C" */
#endif

#if defined(__cplusplus) && (UINTPTR_MAX == 0xFFFFFFFFu)
#include <stddef.h>
static_assert(sizeof(ZLExtractCall) == 152, "call block size");
static_assert(offsetof(ZLExtractCall, Caller) == 4);
static_assert(offsetof(ZLExtractCall, Callback) == 12);
static_assert(offsetof(ZLExtractCall, Password) == 28);
static_assert(offsetof(ZLExtractCall, Verbose) == 48);
static_assert(offsetof(ZLExtractCall, OverWrite) == 64);
static_assert(offsetof(ZLExtractCall, Archive) == 72);
static_assert(offsetof(ZLExtractCall, Specs) == 76);
static_assert(offsetof(ZLExtractCall, MemoryOutput) == 84);
static_assert(offsetof(ZLExtractCall, MemoryInput) == 96);
static_assert(offsetof(ZLExtractCall, PasswordRequests) == 108);
static_assert(offsetof(ZLExtractCall, Destination) == 112);
static_assert(offsetof(ZLExtractCall, CheckValue) == 148);
static_assert(sizeof(ZLFileSpec) == 32, "entry record size");
static_assert(offsetof(ZLCallbackRecord, ActionCode) == 12);
static_assert(offsetof(ZLCallbackRecord, Arg1) == 16);
static_assert(offsetof(ZLCallbackRecord, EntryName) == 20);
static_assert(offsetof(ZLCallbackRecord, U.In.Size) == 24);
static_assert(offsetof(ZLCallbackRecord, U.In.Written) == 32);
static_assert(offsetof(ZLCallbackRecord, U.In.Data) == 40);
static_assert(offsetof(ZLCallbackRecord, U.In.Arg2) == 44);
static_assert(offsetof(ZLCallbackRecord, U.In.Arg3) == 48);
static_assert(offsetof(ZLCallbackRecord, U.Reply) == 24);
#endif

#endif /* VESTARO_ARCHIVE_ZIP_CALL_H */
