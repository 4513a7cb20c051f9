// Undoing on every way out of a scope: a guard runs its action when it goes
// out of scope, normally or by an exception, unless it was dismissed first
// (the work it guards went through and its effect is to stay).
#pragma once

#include <type_traits>
#include <utility>

namespace base {

// The action runs from a destructor, possibly while an exception unwinds:
// it must not throw.
template <class Action>
class ScopeGuard {
public:
    explicit ScopeGuard(Action action) noexcept(std::is_nothrow_move_constructible_v<Action>)
        : action_(std::move(action)) {}
    ~ScopeGuard() {
        if (active_) action_();
    }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

    // The guarded work went through: nothing to undo.
    void Dismiss() noexcept { active_ = false; }

private:
    Action action_;
    bool active_ = true;
};

}  // namespace base
