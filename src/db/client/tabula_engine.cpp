/*
 * Provides the one engine per process: Engine() builds it as a function-local static, and it owns
 * the default session, the data engine and the engine-wide and server settings. Sessions add and
 * remove themselves through the friend methods, and all session bookkeeping runs under one
 * recursive mutex. Activate runs OnStartup, starts the data engine with the current settings and
 * installs remote hooks that wrap the assigned callbacks. Deactivate closes the sessions newest
 * first, then stops the data engine and runs OnShutdown. During loading, SetActive only records
 * the requested state, and EndLoading applies it.
 */
#include "db/client/tabula_engine.h"

#include <algorithm>
#include <exception>

#include "base/format.h"
#include "base/text.h"
#include "db/client/client_messages.h"
#include "db/client/tabula_session.h"
#include "db/engine/engine_error.h"

namespace db {

// default_session_ is declared last, so every other member exists before the session receives the
// engine reference.
TTabulaEngine::TTabulaEngine()
    : default_session_(new TTabulaSession(*this, kDefaultSessionName)) {}

TTabulaEngine::~TTabulaEngine() {
    try {
        // Deactivate can rethrow the first session failure, and a destructor must not let it
        // escape.
        Deactivate();
    } catch (...) {
        // Nothing can be reported at program end.
    }
    // Frees the default session in the body, while sessions_ and its lock are still alive.
    default_session_.reset();
}

void TTabulaEngine::SetActive(bool active) {
    // Only the last value written during loading counts: true then false leaves false.
    if (loading_) {
        loaded_active_ = active;
        return;
    }
    if (active)
        Activate();
    else
        Deactivate();
}

void TTabulaEngine::EndLoading() {
    loading_ = false;
    // loading_ is cleared first so that SetActive acts instead of recording again; the exchange
    // empties the record, so a second EndLoading does nothing.
    if (const std::optional<bool> active = std::exchange(loaded_active_, std::nullopt)) SetActive(*active);
}

void TTabulaEngine::Activate() {
    if (Active()) return;
    // The data engine has not started yet, so Active() is still false and the handler can still
    // change settings.
    if (OnStartup) OnStartup(*this);
    data_engine_.Start(settings_, server_);
    // The callbacks assigned at this moment decide which hooks exist; each installed hook calls
    // the engine's callback member as it stands when the hook runs.
    data_engine_.SetRemoteHooks(RemoteHooks());
}

// A hook that raises fails the message: 15001 or 15002 for the compressor.
MessageHooks TTabulaEngine::RemoteHooks() {
    // With no callbacks assigned, the hooks stay empty.
    MessageHooks hooks;
    // Init and reset are optional extras and are installed only together with both block
    // callbacks.
    if (OnEncryptBlock && OnDecryptBlock) {
        if (OnCryptoInit)
            hooks.OnCryptoInit = [this](const std::uint8_t* key, std::size_t n, Bytes& state) {
                OnCryptoInit(*this, key, n, state);
            };
        hooks.OnEncryptBlock = [this](Bytes& state, std::uint8_t* block) { OnEncryptBlock(*this, state, block); };
        hooks.OnDecryptBlock = [this](Bytes& state, std::uint8_t* block) { OnDecryptBlock(*this, state, block); };
        if (OnCryptoReset) hooks.OnCryptoReset = [this](Bytes& state) { OnCryptoReset(*this, state); };
    }
    if (OnCompress && OnDecompress) {
        // Compressor exceptions become a false return; the cipher hooks let theirs propagate.
        hooks.OnCompress = [this](const std::uint8_t* in, std::size_t n, int level, Bytes& out) {
            try {
                OnCompress(*this, in, n, level, out);
                return true;
            } catch (...) {
                return false;
            }
        };
        hooks.OnDecompress = [this](const std::uint8_t* in, std::size_t n, Bytes& out) {
            try {
                OnDecompress(*this, in, n, out);
                return true;
            } catch (...) {
                return false;
            }
        };
    }
    return hooks;
}

// Every session ends inactive even when one of them fails to close; the
// first failure is raised afterwards.
void TTabulaEngine::Deactivate() {
    if (!Active()) return;
    std::exception_ptr failure;
    {
        std::lock_guard<std::recursive_mutex> guard(sessions_lock_);
        // The loop runs over a copy, so a session that registers or unregisters during its own
        // Deactivate (the recursive lock allows this on the same thread) does not disturb the
        // iteration.
        const std::vector<TTabulaSession*> sessions = sessions_;
        for (auto it = sessions.rbegin(); it != sessions.rend(); ++it) {
            try {
                (*it)->Deactivate();
            } catch (...) {
                // Later failures are dropped.
                if (!failure) failure = std::current_exception();
            }
        }
    }
    // The data engine stops only after every session, outside the lock, and OnShutdown follows the
    // stop.
    data_engine_.Stop();
    if (OnShutdown) OnShutdown(*this);
    if (failure) std::rethrow_exception(failure);
}

// Returns a snapshot copy, so callers can iterate it without holding the lock.
std::vector<TTabulaSession*> TTabulaEngine::Sessions() const {
    std::lock_guard<std::recursive_mutex> guard(sessions_lock_);
    return sessions_;
}

TTabulaSession* TTabulaEngine::FindSession(const std::string& sessionName) const {
    if (sessionName.empty()) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(sessions_lock_);
    for (TTabulaSession* session : sessions_)
        if (base::SameText(session->SessionName(), sessionName)) return session;
    return nullptr;
}

TTabulaSession& TTabulaEngine::SessionForName(const std::string& sessionName) {
    if (sessionName.empty()) return DefaultSession();
    TTabulaSession* session = FindSession(sessionName);
    if (!session) throw EDatabaseError(base::Format(messages::kSessionNameInvalid, {sessionName}));
    return *session;
}

void TTabulaEngine::AddComponentReference() {
    std::lock_guard<std::recursive_mutex> guard(sessions_lock_);
    // The static engine itself is not counted, so the first EngineReference takes the count from 0
    // to 1, and a second one raises while the first exists.
    if (component_references_ > 0) throw EDatabaseError(messages::kEngineComponentExists);
    ++component_references_;
}

void TTabulaEngine::ReleaseComponentReference() {
    std::lock_guard<std::recursive_mutex> guard(sessions_lock_);
    // Never goes below zero, even for unmatched releases.
    if (component_references_ > 0) --component_references_;
}

void TTabulaEngine::RegisterSession(TTabulaSession* session) {
    std::lock_guard<std::recursive_mutex> guard(sessions_lock_);
    sessions_.push_back(session);
}

void TTabulaEngine::UnregisterSession(TTabulaSession* session) {
    std::lock_guard<std::recursive_mutex> guard(sessions_lock_);
    sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), session), sessions_.end());
}

int TTabulaEngine::TakeAutoSessionNumber() {
    std::lock_guard<std::recursive_mutex> guard(sessions_lock_);
    // Example: with slots {true,false,true} this yields 1 and marks it; with {true,true} it yields
    // 2 and appends a slot.
    const auto free = std::find(auto_session_numbers_.begin(), auto_session_numbers_.end(), false);
    const auto number = static_cast<int>(free - auto_session_numbers_.begin());
    if (free == auto_session_numbers_.end())
        auto_session_numbers_.push_back(true);
    else
        *free = true;
    return number;
}

void TTabulaEngine::ReturnAutoSessionNumber(int number) {
    std::lock_guard<std::recursive_mutex> guard(sessions_lock_);
    // Negative or never-issued numbers are ignored.
    if (number >= 0 && static_cast<std::size_t>(number) < auto_session_numbers_.size())
        auto_session_numbers_[static_cast<std::size_t>(number)] = false;
}

void TTabulaEngine::RequireInactive() const {
    if (Active()) throw EDatabaseError(messages::kEngineActive);
}

void TTabulaEngine::ChangeExtension(std::string& setting, const std::string& value) {
    // "dat" becomes ".dat", ".dat" stays as given and "" becomes ".". Change skips equal values,
    // so setting the current value is accepted even while active.
    Change(setting, !value.empty() && value.front() == '.' ? value : "." + value);
}

// Calling Engine() here creates the engine if this reference is its first use.
EngineReference::EngineReference() : engine_(Engine()) { engine_.AddComponentReference(); }

EngineReference::~EngineReference() { engine_.ReleaseComponentReference(); }

TTabulaEngine& Engine() {
    static TTabulaEngine engine;
    return engine;
}

TTabulaSession& Session() { return Engine().DefaultSession(); }

}  // namespace db
