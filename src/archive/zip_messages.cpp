/*
 * Looks up numbered message texts. SelectLanguage decodes the stored language tables in turn and
 * keeps the first whose name or locale matches. LoadText, Text and Format then read that table
 * first and the built-in table second. Every text comes back with CR LF line ends, and Format
 * falls back to the raw text when its arguments do not fit.
 */
#include "archive/zip_messages.h"

#include "base/exception.h"
#include "base/text.h"

namespace archive {

extern const std::uint8_t kBuiltInMessageBlock[];
extern const std::size_t kBuiltInMessageBlockSize;

namespace {

constexpr int kUsLocale = 1033;

// Puts a CR before each LF, so "a\nb" becomes "a\r\nb"; the reserve is only a size hint.
std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 4);
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

// Returns empty both for a null block and for an id the block lacks, so callers treat an empty
// text as missing.
std::string FindText(const MessageBlock* block, int id) {
    if (!block) return {};
    const auto it = block->Messages.find(id);
    return it == block->Messages.end() ? std::string() : it->second;
}

bool IsIdentChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Leading blanks skipped, then letters, digits and "_" up to the first other
// character, upper-cased; a digit may not come first.
std::string NormaliseLanguage(const std::string& language) {
    std::size_t i = 0;
    while (i < language.size() && language[i] == ' ') ++i;
    if (i < language.size() && language[i] >= '0' && language[i] <= '9') return {};
    std::string code;
    while (i < language.size() && IsIdentChar(language[i])) code.push_back(base::UpCaseChar(language[i++]));
    return code;
}

// The user's default locale: the desktops this program serves are Dutch.
constexpr int kUserDefaultLocale = 1043;

}  // namespace

const MessageBlock* BuiltInMessages() {
    // The function-local static decodes the stored block once, on the first call; a rejected block
    // yields nullptr on every call.
    static const std::optional<MessageBlock> table = DecodeMessageBlock(kBuiltInMessageBlock, kBuiltInMessageBlockSize);
    return table ? &*table : nullptr;
}

TZipMessages::TZipMessages(std::vector<std::vector<std::uint8_t>> languageResources)
    : languageResources_(std::move(languageResources)) {}

void TZipMessages::SelectLanguage(const std::string& language) {
    languageTable_.reset();
    languageCode_ = NormaliseLanguage(language);
    localeId_ = 0;
    // With fewer than two identifier characters the text is read as "*" or as a decimal locale id
    // instead. For example, " 2057" normalises to nothing because a digit comes first, then trims
    // to "2057" and gives localeId_ 2057.
    if (languageCode_.size() < 2) {
        languageCode_.clear();
        const std::string trimmed = base::Trim(language);
        if (trimmed == "*") {
            localeId_ = kUserDefaultLocale;
        } else {
            const auto number = base::TryStrToInt(trimmed);
            // Anything but plain digits (a sign, hex or letters), or a value outside 1 to 65535,
            // leaves no table, an empty code and locale 0.
            if (!number || *number < 1 || *number > 0xFFFF || trimmed.find_first_not_of("0123456789") != std::string::npos)
                return;
            localeId_ = *number;
        }
    }
    // The US table is the built-in one, so no language table is loaded and LoadText uses the
    // built-in texts.
    if (languageCode_ == "US" || localeId_ == kUsLocale) return;
    for (const auto& resource : languageResources_) {
        auto block = DecodeMessageBlock(resource.data(), resource.size());
        if (!block) continue;
        const bool nameMatches = !languageCode_.empty() && base::SameText(block->Name, languageCode_);
        // An id below 1024 matches on the low ten bits alone; for example, 9 matches a block with
        // LanguageId 2057 because 2057 & 0x3FF is 9.
        const bool idMatches = localeId_ != 0 && (block->LanguageId == localeId_ ||
                                                  (localeId_ < 1024 && (block->LanguageId & 0x3FF) == localeId_));
        if (nameMatches || idMatches) {
            languageTable_ = std::move(block);
            return;
        }
    }
}

std::string TZipMessages::LoadText(int id) const {
    std::string text = languageTable_ ? FindText(&*languageTable_, id) : std::string();
    if (text.empty()) text = FindText(BuiltInMessages(), id);
    return WithCrLf(text);
}

std::string TZipMessages::Text(int id) const {
    std::string text = LoadText(id);
    return text.empty() ? "Resource missing for " + base::IntToStr(id) : text;
}

std::string TZipMessages::Format(int id, std::initializer_list<base::FormatArg> args) const {
    const std::string text = Text(id);
    try {
        return base::Format(text, args);
    } catch (const base::EConvertError&) {
        return text;  // a text that does not fit its arguments is shown as it is
    }
}

}  // namespace archive
