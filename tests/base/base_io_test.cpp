/*
 * Checks that memory and string streams keep position and size consistent through writes,
 * truncation and reads, and that the little-endian helpers read and write a fixed byte order on
 * any machine.
 */
#include <gtest/gtest.h>

#include "base/exception.h"
#include "base/little_endian.h"
#include "base/streams.h"

using namespace base;

TEST(Streams, MemoryAndStringStreamsTrackPositionAndSize) {
    TMemoryStream m;
    m.WriteString("hello world");
    EXPECT_EQ(m.Size(), 11);
    // Shrinking the stream from 11 to 5 also pulls the position back from 11 to 5.
    m.SetSize(5);
    EXPECT_EQ(m.Position(), 5);
    m.SetPosition(1);
    char buf[8] = {};
    // Read returns the bytes it actually got: from position 1 to size 5 that is 4, not the 8 asked
    // for.
    EXPECT_EQ(m.Read(buf, 8), 4);
    EXPECT_STREQ(buf, "ello");
    // The position is now at the end, and ReadBuffer throws when it cannot fill the whole request.
    EXPECT_THROW(m.ReadBuffer(buf, 1), EStreamError);

    TStringStream s;
    s.CopyFrom(m, 0);
    EXPECT_EQ(s.DataString(), "hello");
}

TEST(LittleEndian, ReadsAndWritesIndependentOfTheMachine) {
    const std::uint8_t bytes[8] = {0x50, 0x4B, 0x05, 0x06, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(GetLE<std::uint16_t>(bytes), 0x4B50);
    EXPECT_EQ(GetLE<std::uint32_t>(bytes), 0x06054B50u);
    // Four 0xFF bytes read as a signed 32-bit value give -1.
    EXPECT_EQ(GetLE<std::int32_t>(bytes + 4), -1);
    std::vector<std::uint8_t> out;
    AppendLE<std::uint32_t>(out, 0x06054B50u);
    AppendLE<double>(out, 1.5);
    EXPECT_EQ(GetLE<std::uint32_t>(out.data()), 0x06054B50u);
    EXPECT_EQ(GetLE<double>(out.data() + 4), 1.5);
    EXPECT_EQ(out[0], 0x50);
}
