/*
 * Holds a session's engine and session settings, the passwords given so far and the data
 * directories it has opened. Passwords are shared, unchangeable objects kept in the order added;
 * FindPassword matches a table's check value against them and can ask OnPassword for more.
 * OpenDirectory keeps one directory object per normalised path and memory flag.
 */
#include "db/engine/storage_session.h"

#include "base/paths.h"
#include "base/text.h"
#include "db/engine/data_directory.h"

namespace db {

TStorageSession::TStorageSession(EngineSettings engine, SessionSettings session)
    : engine_(std::move(engine)), session_(std::move(session)) {}

TStorageSession::~TStorageSession() = default;

void TStorageSession::AddPassword(const std::string& password) {
    passwords_.push_back(std::make_shared<const TablePassword>(password));
}

void TStorageSession::RemovePassword(const std::string& password) {
    // Removes every entry with exactly this text, comparing case.
    std::erase_if(passwords_, [&](const auto& p) { return p->Text == password; });
}

void TStorageSession::RemoveAllPasswords() { passwords_.clear(); }

std::shared_ptr<const TablePassword> TStorageSession::FindPassword(const Digest& checkValue,
                                                                   const TableErrorSite& site) const {
    // Searches again each time OnPassword returns true; with no handler, or false, it raises the
    // insufficient-rights error for the site.
    for (;;) {
        for (const auto& password : passwords_)
            if (PasswordMatches(*password, checkValue)) return password;
        if (!OnPassword || !OnPassword()) RaiseTableError(TABULA_NOTSUFFTABLERIGHTS, site);
    }
}

TDataDirectory& TStorageSession::OpenDirectory(const std::string& databaseName, const std::string& directory) {
    const bool memory = IsMemoryDatabase(databaseName);
    // Every memory database shares the path "Memory", a blank directory means "."; paths compare
    // ignoring case, and the stored database name is cut to 60 characters.
    const std::string trimmed = memory ? std::string("Memory") : base::Trim(directory);
    const std::string path =
        base::IncludeTrailingPathDelimiter(base::NormalizePathDelimiters(trimmed.empty() ? std::string(".") : trimmed));
    for (const auto& d : directories_)
        if (d->InMemory() == memory && base::SameText(d->Path(), path)) return *d;
    directories_.push_back(std::make_unique<TDataDirectory>(databaseName.substr(0, 60), path, *this));
    return *directories_.back();
}

}  // namespace db
