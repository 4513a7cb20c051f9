// The record buffer cache under runs that overlap what it holds.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "db/engine/record_cache.h"

using db::TRecordCache;

// The test makes 2000 random runs of up to five records. Each image carries the run's first number
// and its record number. After each store it checks that any image found for records 1 to 45 is
// the record asked for, that only even records are cached, that at most 10 are held, and that the
// run's first wanted record is present.
TEST(RecordCache, AlwaysHandsOutTheRecordAskedForWithinItsCapacity) {
    constexpr int kLength = 8, kCapacity = 10;
    TRecordCache cache;
    cache.Configure(kCapacity, kLength);
    EXPECT_EQ(TRecordCache::CapacityFor(80, 32768, 8192), 32768 / (80 + 32));
    EXPECT_EQ(TRecordCache::CapacityFor(65528, 32768, 8192), 1);
    EXPECT_EQ(TRecordCache::CapacityFor(8, 1000, 8192), 8192 / 40);  // the size limit is never below 8192

    std::mt19937 random(7);
    std::vector<std::uint8_t> images(kLength * 5);
    int cached = 0;
    for (int round = 0; round < 2000; ++round) {
        // Runs start at 1 to 40 and hold 1 to 5 records, so they reach record 44 at most, and the
        // Find loop over 1 to 45 covers all of them.
        const std::int32_t first = 1 + static_cast<std::int32_t>(random() % 40);
        const std::int32_t count = 1 + static_cast<std::int32_t>(random() % 5);
        for (std::int32_t i = 0; i < count; ++i) {
            std::memset(&images[i * kLength], 0, kLength);
            std::memcpy(&images[i * kLength], &first, 4);  // which run wrote it
            const std::int32_t record = first + i;
            std::memcpy(&images[i * kLength + 4], &record, 4);
        }
        // Odd records are not wanted by this reader.
        cache.StoreRun(first, count, images.data(), [](std::int32_t n) { return n % 2 == 0; });
        // Reset each round, so the capacity check counts only what the cache holds after this one
        // store.
        cached = 0;
        for (std::int32_t n = 1; n <= 45; ++n) {
            const std::uint8_t* image = cache.Find(n);
            if (!image) continue;
            ++cached;
            std::int32_t record = 0;
            std::memcpy(&record, image + 4, 4);
            EXPECT_EQ(record, n);
            EXPECT_EQ(n % 2, 0);
        }
        EXPECT_LE(cached, kCapacity);
        // With first 7 and count 1, firstWanted is 8, which is not below 8, so nothing is
        // required. With first 7 and count 3, 8 < 10, so record 8 must be found.
        const std::int32_t firstWanted = first % 2 == 0 ? first : first + 1;
        if (firstWanted < first + count) {
            EXPECT_NE(cache.Find(firstWanted), nullptr);
        }
    }
    cache.Clear();
    EXPECT_EQ(cache.Find(2), nullptr);
}

// Both ways of filling share one ring of six buffers. Reserve and commit let the caller write
// records straight into cache buffers, while StoreRun copies them from the caller's array.
TEST(RecordCache, RunsReadStraightIntoTheCacheMixWithStoredOnes) {
    constexpr int kLength = 8, kCapacity = 6;
    TRecordCache cache;
    cache.Configure(kCapacity, kLength);
    auto fill = [&](std::uint8_t* at, std::int32_t first, std::int32_t count) {
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t record = first + i;
            std::memcpy(at + i * kLength, &record, 4);
        }
    };
    // The first 4 bytes must equal n, so a buffer that Find returns but that holds another record
    // does not count.
    auto holds = [&](std::int32_t n) {
        const std::uint8_t* image = cache.Find(n);
        std::int32_t record = 0;
        if (image) std::memcpy(&record, image, 4);
        return image && record == n;
    };
    std::uint8_t* at = cache.ReserveContiguous(1, 3);
    ASSERT_NE(at, nullptr);
    fill(at, 1, 3);
    cache.CommitContiguous(1, 3);
    EXPECT_EQ(cache.ReserveContiguous(3, 2), nullptr);  // record 3 is cached already
    std::vector<std::uint8_t> images(kLength * 3);
    fill(images.data(), 4, 3);
    cache.StoreRun(4, 3, images.data(), [](std::int32_t) { return true; });
    for (std::int32_t n = 1; n <= 6; ++n) EXPECT_TRUE(holds(n)) << n;
    at = cache.ReserveContiguous(7, 4);  // wraps to the first buffers, giving up 1 to 4
    ASSERT_NE(at, nullptr);
    fill(at, 7, 4);
    cache.CommitContiguous(7, 4);
    // After the wrap, records 1 to 4 are gone, while 5 and 6 from StoreRun stay beside 7 to 10:
    // six records, the full capacity.
    for (std::int32_t n = 1; n <= 4; ++n) EXPECT_EQ(cache.Find(n), nullptr) << n;
    for (std::int32_t n = 5; n <= 10; ++n) EXPECT_TRUE(holds(n)) << n;
}
