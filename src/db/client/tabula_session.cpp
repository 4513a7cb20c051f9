/*
 * Implements the session component. Activation asks the engine for an engine-level TDataSession,
 * hands it the settings and a password callback, and for a remote session connects and logs in.
 * Deactivation closes the registered databases from last to first, unhooks every callback, drops
 * the data session and only then rethrows the first close failure. Setters either refuse changes
 * while active (Refuse) or store the value and resend both settings blocks (PassOn). Session names
 * are checked for uniqueness through the engine, and auto-session numbers are taken from the
 * engine and given back when the mode is turned off or the session is destroyed.
 */
#include "db/client/tabula_session.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include "base/format.h"
#include "base/scope_guard.h"
#include "base/text.h"
#include "db/client/client_messages.h"
#include "db/client/component_owner.h"
#include "db/client/session_database.h"
#include "db/client/tabula_engine.h"

namespace db {
namespace {

constexpr std::uint16_t kMinRemoteTimeout = 60;
constexpr std::uint16_t kMinRemotePingInterval = 30;
constexpr std::uint16_t kMaxProgressSteps = 100;
constexpr std::uint8_t kMaxCompressionLevel = 9;

// Pre-increments an atomic counter, so the first call returns 1 and concurrent constructions never
// share a number. EngineSessionName appends this number, so two components with the same
// SessionName still get distinct engine-level names.
unsigned NextInstanceNumber() {
    static std::atomic<unsigned> counter{0};
    return ++counter;
}

}  // namespace

// Every sibling is checked for an auto name before this session joins the owner, so a throw leaves
// the owner unchanged. session_name_ starts empty here, so activating before a name is set fails
// with kSessionNameMissing.
TTabulaSession::TTabulaSession(ComponentOwner* owner)
    : engine_(Engine()), owner_(owner), instance_number_(NextInstanceNumber()) {
    if (owner_) {
        for (const TTabulaSession* other : owner_->Sessions())
            if (other->AutoSessionName()) throw EDatabaseError(messages::kAutoSessionExists);
        owner_->AddSession(this);
    }
    engine_.RegisterSession(this);
}

TTabulaSession::TTabulaSession(TTabulaEngine& engine, const std::string& sessionName)
    : engine_(engine), instance_number_(NextInstanceNumber()), session_name_(sessionName) {
    engine_.RegisterSession(this);
}

// Deactivate may throw after the session is already inactive. Swallowing that lets the auto
// number, the owner entry and the engine registration still be released.
TTabulaSession::~TTabulaSession() {
    try {
        Deactivate();
    } catch (...) {
        // A session that goes away has nobody left to tell.
    }
    if (auto_session_number_) engine_.ReturnAutoSessionNumber(*auto_session_number_);
    if (owner_) owner_->RemoveSession(this);
    engine_.UnregisterSession(this);
}

bool TTabulaSession::IsDefault() const { return this == &engine_.DefaultSession(); }

void TTabulaSession::SetActive(bool active) {
    // During loading the value is only recorded; EndLoading applies it.
    if (loading_) {
        loaded_active_ = active;
        return;
    }
    if (active == Active()) return;
    if (active)
        Activate();
    else
        Deactivate();
}

void TTabulaSession::EndLoading() {
    loading_ = false;
    // loading_ is cleared first, so SetActive really acts. exchange also empties the record, and
    // with nothing recorded nothing happens.
    if (const std::optional<bool> active = std::exchange(loaded_active_, std::nullopt)) SetActive(*active);
}

void TTabulaSession::Activate() {
    // Checked before the engine is activated, so this combination never starts the engine.
    if (engine_.EngineType() == etServer && session_type_ == stRemote)
        throw EDatabaseError(messages::kRemoteWithServerEngine);
    engine_.Activate();
    // OnStartup runs before the name check, so a handler can still supply the session name.
    if (OnStartup) OnStartup(*this);
    if (session_name_.empty()) throw EDatabaseError(messages::kSessionNameMissing);
    if (!IsDefault()) {
        TTabulaSession& defaultSession = engine_.DefaultSession();
        // Non-default sessions need the default session active first.
        if (!defaultSession.Active()) defaultSession.Activate();
    }
    // From here Active() is true, so the catch below has a data session to tear down. Deactivate
    // resets it and leaves the settings untouched.
    data_session_ = engine_.DataEngine().CreateSession(EngineSessionName());
    try {
        data_session_->SetSettings(settings_);
        // The callback returns whether to retry the table; with no handler bound it returns false.
        data_session_->PasswordCallback = [this] {
            bool again = false;
            if (OnPassword) OnPassword(*this, again);
            return again;
        };
        if (session_type_ == stRemote) {
            ActivateRemote();
        } else {
            // Nothing is opened until a database is opened.
            data_session_->MarkLocal();
        }
    } catch (...) {
        try {
            Deactivate();
        } catch (...) {
            // The failure of the activation is the one to report.
        }
        throw;
    }
}

// Connect, then the events, then the login, for which alone OnRemoteLogin
// is available; the session parameters follow the login.
void TTabulaSession::ActivateRemote() {
    data_session_->SetRemoteSettings(remote_);
    data_session_->MarkRemote();
    data_session_->Connect();
    InstallRemoteEvents();
    RemoteEvents& events = data_session_->Events();
    events.OnRemoteLogin = [this](std::string& user, std::string& password, bool& proceed) {
        if (OnRemoteLogin) OnRemoteLogin(*this, user, password, proceed);
    };
    // Clears the login handler whether Login succeeds or throws, so OnRemoteLogin can only run
    // during this login.
    base::ScopeGuard loginOnly([&events] { events.OnRemoteLogin = nullptr; });
    data_session_->Login();
}

// The handlers are looked up when raised, so binding them later counts.
void TTabulaSession::InstallRemoteEvents() {
    RemoteEvents& events = data_session_->Events();
    // The result reports only whether a handler was bound; stay is left to that handler.
    events.OnRemoteTimeout = [this](bool& stay) {
        if (!OnRemoteTimeout) return false;
        OnRemoteTimeout(*this, stay);
        return true;
    };
    events.OnRemoteSendProgress = [this](std::uint32_t bytes, std::uint8_t percent) {
        if (OnRemoteSendProgress) OnRemoteSendProgress(*this, bytes, percent);
    };
    events.OnRemoteReceiveProgress = [this](std::uint32_t bytes, std::uint8_t percent) {
        if (OnRemoteReceiveProgress) OnRemoteReceiveProgress(*this, bytes, percent);
    };
    events.OnRemoteTrace = [this](const TTraceRecord& record) {
        if (OnRemoteTrace) OnRemoteTrace(*this, record);
    };
    events.OnRemoteReconnect = [this](bool& proceed, bool& stopAsking) {
        if (OnRemoteReconnect) OnRemoteReconnect(*this, proceed, stopAsking);
    };
    events.OnRemoteProcedureProgress = [this](const std::string& status, std::uint16_t percent, bool& abort) {
        if (OnRemoteProcedureProgress) OnRemoteProcedureProgress(*this, status, percent, abort);
    };
}

// Always ends inactive; the first failure of closing a database is raised
// afterwards.
void TTabulaSession::Deactivate() {
    // An inactive session returns here, so OnShutdown is raised only for a session that was
    // active.
    if (!data_session_) return;
    std::exception_ptr failure;
    // Databases close while the connection is still up. A failure is held so that disconnecting
    // and resetting still happen.
    try {
        CloseDatabases();
    } catch (...) {
        failure = std::current_exception();
    }
    data_session_->PasswordCallback = nullptr;
    data_session_->Disconnect();
    // Empties the link's events so no lambda capturing this is raised after the data session is
    // gone.
    if (RemoteLink* link = data_session_->Link()) link->Events = RemoteEvents{};
    data_session_.reset();
    // Raised after the reset, so Active() is already false inside the handler.
    if (OnShutdown) OnShutdown(*this);
    if (failure) std::rethrow_exception(failure);
}

// From the last to the first; the databases the session created itself are
// freed instead of closed.
void TTabulaSession::CloseDatabases() {
    std::exception_ptr failure;
    const std::vector<SessionDatabase*> databases = databases_;
    for (auto it = databases.rbegin(); it != databases.rend(); ++it) {
        SessionDatabase* database = *it;
        if (std::find(databases_.begin(), databases_.end(), database) == databases_.end()) continue;
        try {
            if (!FreeTemporaryDatabase(database)) database->CloseDatabase();
        } catch (...) {
            // Only the first failure is kept; the remaining databases are still closed.
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

void TTabulaSession::SetSessionName(const std::string& name) {
    // The same name returns early, even on an active or auto-named session.
    if (name == session_name_) return;
    if (AutoSessionName()) throw EDatabaseError(messages::kActiveAutoSession);
    RequireInactive();
    Rename(name);
}

void TTabulaSession::Rename(const std::string& name) {
    const TTabulaSession* holder = engine_.FindSession(name);
    if (holder && holder != this)
        throw EDatabaseError(base::Format(messages::kSessionNameExists, {name}));
    session_name_ = name;
}

void TTabulaSession::SetAutoSessionName(bool on) {
    if (on == AutoSessionName()) return;
    // Turning the mode off is allowed while active; the generated name stays.
    if (!on) {
        engine_.ReturnAutoSessionNumber(*auto_session_number_);
        auto_session_number_.reset();
        return;
    }
    RequireInactive();
    if (owner_)
        for (const TTabulaSession* other : owner_->Sessions())
            if (other != this) throw EDatabaseError(messages::kAutoSessionOnlyOne);
    // Name "Q" with number 0 gives "Q_1". If that name is taken, the number goes back to the
    // engine before rethrowing.
    const int number = engine_.TakeAutoSessionNumber();
    try {
        Rename(base::Format("%s_%d", {Name, number + 1}));
    } catch (...) {
        engine_.ReturnAutoSessionNumber(number);
        throw;
    }
    auto_session_number_ = number;
    NameOwnersSessionUsers();
}

void TTabulaSession::NameOwnersSessionUsers() {
    if (!owner_) return;
    for (SessionNameUser* user : owner_->SessionUsers()) user->SetSessionName(session_name_);
}

void TTabulaSession::SetProgressSteps(std::uint16_t v) {
    // A value above 100 is dropped and the previous value is kept; 100 itself is accepted.
    if (v > kMaxProgressSteps) return;
    PassOn(settings_.ProgressSteps, v);
}

void TTabulaSession::SetRemoteCompression(std::uint8_t v) {
    // For example 12 is stored as 9.
    PassOn(remote_.Compression, std::min(v, kMaxCompressionLevel));
}

void TTabulaSession::SetRemoteTimeout(std::uint16_t v) {
    // For example 10 is stored as 60; values of 60 and above are stored unchanged.
    PassOn(remote_.Timeout, std::max(v, kMinRemoteTimeout));
}

void TTabulaSession::SetRemotePingInterval(std::uint16_t v) {
    PassOn(remote_.PingInterval, std::max(v, kMinRemotePingInterval));
}

void TTabulaSession::PassOnSettings() {
    // While inactive the values are only stored; activation hands them over. Any single change
    // resends both blocks.
    if (!data_session_) return;
    data_session_->SetSettings(settings_);
    data_session_->SetRemoteSettings(remote_);
}

std::string TTabulaSession::EngineSessionName() const {
    // For example SessionName "Default" and instance number 3 give "Default_3".
    return session_name_ + "_" + base::IntToStr(instance_number_);
}

void TTabulaSession::AddPassword(const std::string& password) {
    // Passwords live in the engine-level session, so one must exist.
    RequireActive();
    data_session_->AddPassword(password);
}

void TTabulaSession::RemovePassword(const std::string& password) {
    RequireActive();
    data_session_->RemovePassword(password);
}

void TTabulaSession::RemoveAllPasswords() {
    RequireActive();
    data_session_->RemoveAllPasswords();
}

void TTabulaSession::RegisterDatabase(SessionDatabase* database) {
    // A database registered twice keeps one entry at its first position.
    if (std::find(databases_.begin(), databases_.end(), database) == databases_.end())
        databases_.push_back(database);
}

void TTabulaSession::UnregisterDatabase(SessionDatabase* database) {
    databases_.erase(std::remove(databases_.begin(), databases_.end(), database), databases_.end());
}

SessionDatabase& TTabulaSession::AdoptTemporaryDatabase(std::unique_ptr<SessionDatabase> database) {
    // The reference is taken before the move empties the unique_ptr.
    SessionDatabase& adopted = *database;
    temporary_databases_.push_back(std::move(database));
    RegisterDatabase(&adopted);
    return adopted;
}

bool TTabulaSession::FreeTemporaryDatabase(SessionDatabase* database) {
    const auto owned = std::find_if(temporary_databases_.begin(), temporary_databases_.end(),
                                    [database](const auto& d) { return d.get() == database; });
    if (owned == temporary_databases_.end()) return false;
    // The database is moved into a local, so it is destroyed on return, after it has left both
    // lists.
    std::unique_ptr<SessionDatabase> freed = std::move(*owned);
    temporary_databases_.erase(owned);
    UnregisterDatabase(database);
    return true;
}

SessionDatabase* TTabulaSession::LookupDatabase(const std::string& databaseName) const {
    // The first match in registration order wins.
    for (SessionDatabase* database : databases_)
        if (base::SameText(database->DatabaseName(), databaseName)) return database;
    return nullptr;
}

void TTabulaSession::RequireInactive() const {
    if (Active()) throw EDatabaseError(messages::kActiveSession);
}

void TTabulaSession::RequireActive() const {
    if (!Active()) throw EDatabaseError(messages::kInactiveSession);
}

}  // namespace db
