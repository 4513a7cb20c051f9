// The session table: limits, re-attachment by the same client only,
// takeover by a new connection, keep time.
#include <gtest/gtest.h>

#include "session_table.h"

namespace tabula_server {
namespace {

TEST(SessionTable, CreateStopsAtTheConnectionLimit) {
    SessionTable table(60);
    std::uint64_t a = 0, b = 0, c = 0;
    const auto s1 = table.Create("127.0.0.1", "PC1234", false, 2, a);
    const auto s2 = table.Create("127.0.0.1", "PC1235", false, 2, b);
    ASSERT_TRUE(s1 && s2);
    EXPECT_NE(s1->Id, s2->Id);
    EXPECT_NE(s1->Id, 0u);
    EXPECT_EQ(table.Create("127.0.0.1", "PC1236", false, 2, c), nullptr);
    table.Detach(*s1, a);  // a kept session leaves room for a new connection
    EXPECT_NE(table.Create("127.0.0.1", "PC1236", false, 2, c), nullptr);
    EXPECT_FALSE(table.RoomFor(s1->Id, 2));  // and then none for its own return
}

TEST(SessionTable, ReattachOnlyForTheSameClientAndTakesOver) {
    SessionTable table(60);
    std::uint64_t first = 0, second = 0;
    const auto s = table.Create("10.0.0.1", "PC7", true, 10, first);
    EXPECT_EQ(table.Reattach(s->Id, "PC8", true, second), nullptr);
    EXPECT_EQ(table.Reattach(s->Id, "PC7", false, second), nullptr);
    EXPECT_EQ(table.Reattach(s->Id + 1, "PC7", true, second), nullptr);
    // The old connection has not noticed its loss yet: the new one takes over.
    EXPECT_EQ(table.Reattach(s->Id, "PC7", true, second), s);
    EXPECT_FALSE(table.StillAttached(*s, first));
    EXPECT_TRUE(table.StillAttached(*s, second));
    table.Detach(*s, first);  // the old connection's end changes nothing
    EXPECT_EQ(table.AttachedCount(), 1);
}

TEST(SessionTable, KeptSessionsExpireAndUserLimitsCountAttachedOnes) {
    SessionTable table(0);
    std::uint64_t a = 0, b = 0, c = 0;
    const auto s1 = table.Create("h", "A", false, 10, a);
    const auto s2 = table.Create("h", "B", false, 10, b);
    EXPECT_TRUE(table.MarkLoggedIn(*s1, "ADMIN", 1));
    EXPECT_FALSE(table.MarkLoggedIn(*s2, "admin", 1));
    EXPECT_TRUE(table.MarkLoggedIn(*s1, "ADMIN", 1));  // logging in again as oneself
    table.Detach(*s1, a);
    EXPECT_TRUE(table.MarkLoggedIn(*s2, "admin", 1));
    const auto expired = table.TakeExpired();
    ASSERT_EQ(expired.size(), 1u);
    EXPECT_EQ(expired[0], s1);
    EXPECT_EQ(table.Reattach(s1->Id, "A", false, c), nullptr);
    EXPECT_EQ(table.TakeAll().size(), 1u);
    EXPECT_EQ(table.Size(), 0u);
}

}  // namespace
}  // namespace tabula_server
