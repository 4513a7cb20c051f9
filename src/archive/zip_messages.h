// The archive component's numbered messages: the selected language's table,
// with the built-in English table ("US", 1033) as the fallback.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "archive/message_block.h"
#include "base/format.h"

namespace archive {

// Message numbers the component and its binding use by name.
enum ZipMessageId : int {
    GE_ExceptionInHandler = 10106,
    GE_Inactive = 10109,
    GE_WasBusy = 10112,
    GE_EventEx = 10113,
    DLL_UserCancelled = 10120,
    DLL_Aborting = 10118,
    DLL_HandlerException = 10123,
    DLL_NoMemory = 10121,
    DLL_BadStructure = 10122,
    DLL_Critical = 10124,
    GE_Unknown = 10125,
    GE_Skipped = 10126,
    GE_NoZipSpecified = 10102,
    PW_UnatExtract = 10151,
    LI_ErrorUnknown = 10202,
    LI_WrongZipStruct = 10203,
    LI_GarbageAtEOF = 10204,
    LI_FileTooBig = 10205,
    LI_ReadZipError = 10201,
    EX_UnAttPassword = 10502,
    EX_NoExtrDir = 10504,
    LD_NoDll = 10650,
    LD_BadDll = 10651,
    LD_DllLoaded = 10652,
    LD_DllUnloaded = 10653,
    DS_FileOpen = 11002,
    DS_Canceled = 11007,
    DS_CEHBadRead = 11013,
    DS_CEHWrongSig = 11015,
    DS_CENameLen = 11017,
    DS_CECommentLen = 11022,
    DS_NoValidZip = 11036,
    DS_FirstInSet = 11037,
    DS_NotLastInSet = 11038,
    DS_FirstFileOnHD = 11045,
    DS_NoWrite = 11051,
    PR_Progress = 11400,
    PR_Loading = 11409,
};

// The built-in table, decoded from its stored form on first use; nothing when
// the stored form is rejected.
const MessageBlock* BuiltInMessages();

class TZipMessages {
public:
    // languageResources: stored tables the program carries for other
    // languages (this program carries none).
    explicit TZipMessages(std::vector<std::vector<std::uint8_t>> languageResources = {});

    // Drops any loaded language table and selects the table for the language
    // text: an identifier ("US", "NL", ...), "*" for the user's default
    // locale, or a locale identifier in decimal.
    void SelectLanguage(const std::string& language);
    const std::string& LanguageCode() const { return languageCode_; }
    int LocaleId() const { return localeId_; }
    bool HasLanguageTable() const { return languageTable_.has_value(); }

    // The text of a message, line feeds delivered as CR LF; empty when
    // neither table has it.
    std::string LoadText(int id) const;
    // LoadText, or "Resource missing for " and the number.
    std::string Text(int id) const;
    // Text with its placeholders filled in; an empty text stays empty.
    std::string Format(int id, std::initializer_list<base::FormatArg> args) const;

private:
    std::vector<std::vector<std::uint8_t>> languageResources_;
    std::optional<MessageBlock> languageTable_;
    std::string languageCode_;
    int localeId_ = 0;
};

}  // namespace archive
