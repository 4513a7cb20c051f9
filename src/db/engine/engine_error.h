// Engine error codes, their constant names and texts, and the exception
// that carries them.
#pragma once

#include <cstdint>
#include <string>

#include "base/exception.h"

namespace db {

// Root of the database family of failures.
class EDatabaseError : public base::Exception {
public:
    using base::Exception::Exception;
};

enum EngineErrorCode : std::uint16_t {
    TABULA_NONE = 0,
    TABULA_BOF = 8705,
    TABULA_EOF = 8706,
    TABULA_KEYORRECDELETED = 8708,
    TABULA_NOCURRREC = 8709,
    TABULA_RECNOTFOUND = 8710,
    TABULA_ENDOFBLOB = 8711,
    TABULA_HEADERCORRUPT = 8961,
    TABULA_FILECORRUPT = 8962,
    TABULA_MEMOCORRUPT = 8963,
    TABULA_INDEXCORRUPT = 8965,
    TABULA_READERR = 9217,
    TABULA_WRITEERR = 9218,
    TABULA_RECTOOBIG = 9477,
    TABULA_TABLEFULL = 9479,
    TABULA_DATABASEFULL = 9480,
    TABULA_INTERNALLIMIT = 9482,
    TABULA_INDEXLIMIT = 9487,
    TABULA_FLDLIMIT = 9492,
    TABULA_OPENBLOBLIMIT = 9494,
    TABULA_BLOBLIMIT = 9498,
    TABULA_KEYVIOL = 9729,
    TABULA_MINVALERR = 9730,
    TABULA_MAXVALERR = 9731,
    TABULA_REQDERR = 9732,
    TABULA_OUTOFRANGE = 9985,
    TABULA_PRIMARYKEYREDEFINE = 9993,
    TABULA_INVALIDBLOBOFFSET = 9998,
    TABULA_INVALIDFLDTYPE = 10000,
    TABULA_INVALIDVCHKSTRUCT = 10006,
    TABULA_INDEXNAMEREQUIRED = 10010,
    TABULA_INVALIDPASSWORD = 10015,
    TABULA_INVALIDINDEXNAME = 10022,
    TABULA_INVALIDIDXDESC = 10023,
    TABULA_INVALIDKEY = 10026,
    TABULA_INDEXEXISTS = 10027,
    TABULA_INVALIDBLOBLEN = 10029,
    TABULA_INVALIDBLOBHANDLE = 10030,
    TABULA_TABLEOPEN = 10031,
    TABULA_INVALIDFIELDNAME = 10038,
    TABULA_NOSUCHFILTER = 10050,
    TABULA_INVALIDFILTER = 10051,
    TABULA_LOCKREADLOCK = 10221,
    TABULA_LOCKREADUNLOCK = 10222,
    TABULA_LOCKWRITELOCK = 10223,
    TABULA_LOCKWRITEUNLOCK = 10224,
    TABULA_READLOCK = 10225,
    TABULA_READUNLOCK = 10226,
    TABULA_WRITELOCK = 10227,
    TABULA_WRITEUNLOCK = 10228,
    TABULA_TRANSLOCK = 10229,
    TABULA_TRANSUNLOCK = 10230,
    TABULA_LOCKED = 10241,
    TABULA_UNLOCKFAILED = 10242,
    TABULA_NEEDEXCLACCESS = 10253,
    TABULA_RECLOCKFAILED = 10258,
    TABULA_NOTSUFFTABLERIGHTS = 10498,
    TABULA_NOTABLOB = 10753,
    TABULA_OSENOENT = 11010,
    TABULA_OSEMFILE = 11012,
    TABULA_OSEACCES = 11013,
    TABULA_OSEBADF = 11014,
    TABULA_OSENOMEM = 11016,
    TABULA_OSENODEV = 11023,
    TABULA_OSENOTSAM = 11025,
    TABULA_OSUNKNOWN = 11047,
    TABULA_REMOTECOMMLOST = 11276,
    TABULA_REMOTEENCRYPTREQ = 11277,
    TABULA_REMOTEUNKNOWN = 11279,
    TABULA_REMOTECONNECT = 11280,
    TABULA_REMOTENOLOGIN = 11281,
    TABULA_REMOTEMAXCONNECT = 11282,
    TABULA_REMOTEADDRESSBLOCK = 11283,
    TABULA_REMOTECALLBACK = 11284,
    TABULA_REMOTECALLBACKERR = 11285,
    TABULA_REMOTEVERSION = 11286,
    TABULA_REMOTEINVLOGIN = 11287,
    TABULA_REMOTENOTAUTH = 11288,
    TABULA_REMOTENOTADMIN = 11289,
    TABULA_REMOTEINVUSER = 11290,
    TABULA_REMOTENOUSER = 11291,
    TABULA_REMOTEDUPUSER = 11292,
    TABULA_REMOTEINVDB = 11293,
    TABULA_REMOTENODB = 11294,
    TABULA_REMOTEDUPDB = 11295,
    TABULA_REMOTEINVDBUSER = 11296,
    TABULA_REMOTENODBUSER = 11297,
    TABULA_REMOTEDUPDBUSER = 11298,
    // 11299 to 11307 (server procedures, procedure users, events) have no constant name.
    TABULA_REMOTEINVREQUEST = 11308,
    TABULA_IMPORTERROR = 11309,
    TABULA_EXPORTERROR = 11310,
    TABULA_LOADSTREAMERROR = 11312,
    TABULA_SAVESTREAMERROR = 11313,
    TABULA_TRIGGERERROR = 11314,
    TABULA_SQLPARSE = 11949,
    TABULA_SQLEXEC = 11950,
    TABULA_OLDVERSION = 12035,
    TABULA_BADSIGNATURE = 12036,
    TABULA_SEARCHCOLREQD = 12292,
    TABULA_TABLEEXISTS = 13060,
    TABULA_COMPRESS = 15001,
    TABULA_UNCOMPRESS = 15002,
    TABULA_CANNOTLOADLDDRV = 15878,
};

// What an engine error is about; the code's text takes its "%s" and "%u"
// from these fields.
struct EngineErrorContext {
    std::string Server, User, Database, Table, Field, Index, Message, Procedure, Event;
    std::int32_t Line = 0, Column = 0;
    std::int32_t SystemErrorCode = 0;  // the last operating-system error
    std::int32_t SocketError = 0;      // the last socket error
};

// The constant name of a code ("TABULA_EOF"), empty for a code without one.
std::string EngineErrorName(std::uint16_t code);
// The code's text with its placeholders filled from the context, or
// "An unknown error occurred" for a code the engine does not know.
std::string EngineErrorText(std::uint16_t code, const EngineErrorContext& context);
// True for the 111 codes the engine knows (not for 0).
bool IsKnownEngineError(std::uint16_t code);

class ETabulaEngineError : public EDatabaseError {
public:
    explicit ETabulaEngineError(std::uint16_t code, EngineErrorContext context = {});

    std::uint16_t EngineErrorCode;
    std::string ContextServer, ContextUser, ContextDatabase, ContextTable, ContextField,
        ContextIndex, ContextMessage, ContextProcedure, ContextEvent;
    std::int32_t ContextLine, ContextColumn;
    std::int32_t SystemErrorCode, SocketError;
};

}  // namespace db
