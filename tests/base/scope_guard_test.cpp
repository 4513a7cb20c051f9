/*
 * Checks that a scope guard runs its undo action when the scope ends normally or by an exception,
 * and skips the action once the guard is dismissed.
 */
#include "base/scope_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Runs the action inside a guarded scope that it may leave by an exception.
template <class Body>
std::string Trail(Body body) {
    std::string trail;
    try {
        // The guard captures trail by reference, so its action appends after the body's own text
        // and before the catch handler adds ",caught".
        base::ScopeGuard guard([&trail] { trail += "undone"; });
        body(guard, trail);
    } catch (const std::runtime_error&) {
        trail += ",caught";
    }
    return trail;
}

}  // namespace

TEST(ScopeGuard, UndoesOnEveryWayOutUnlessDismissed) {
    EXPECT_EQ(Trail([](auto&, std::string& trail) { trail += "done,"; }), "done,undone");
    // Unwinding destroys the guard before the handler runs, so "undone" comes before ",caught".
    EXPECT_EQ(Trail([](auto&, std::string&) { throw std::runtime_error("failed"); }), "undone,caught");
    EXPECT_EQ(Trail([](auto& guard, std::string& trail) {
                  trail += "kept";
                  guard.Dismiss();
              }),
              "kept");
}
