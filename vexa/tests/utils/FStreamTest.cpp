/*
 * Exercises FStream as a bit writer, a growing byte buffer and a file loader. Bits, bytes and
 * numbers share one position, and length grows only when a byte is complete, so the tests check
 * length, position and bit mask together.
 */
#include <vexa/utils/Stream/FStream.h>

#include <fstream>

#include <gtest/gtest.h>

#include "support/TestData.h"

TEST(FStream, BitsCompleteBytesOnlyWhenFull) {
    FStream s;
    // Bits fill a byte from the top: after three of them the mask has moved from 128 to 16, and
    // the next five complete 10100001.
    s.putBits(0b101, 3);
    EXPECT_EQ(s.length(), 0u);
    EXPECT_EQ(s.bitMask(), 16u);
    s.putBits(0b00001, 5);
    EXPECT_EQ(s.length(), 1u);
    EXPECT_EQ(s.position(), 1u);
    EXPECT_EQ(s.bitMask(), 128u);
    EXPECT_EQ(s.data()[0], 0b10100001);
}

TEST(FStream, ZeroBitClearsStaleOneInReusedBuffer) {
    uint8_t buffer[2] = {0xFF, 0xFF};
    FStream s(buffer, sizeof buffer);
    s.putBit(false);
    s.putBit(true);
    s.putBit(false);
    // Only the top three bits were written, as 010; the other five keep the ones already in the
    // buffer.
    EXPECT_EQ(buffer[0], 0b01011111);
    EXPECT_TRUE(s.borrowed());
}

TEST(FStream, GrowthKeepsBytesAndNumbers) {
    FStream s;
    s.allocate(16);
    for (uint32_t i = 0; i < 5000; ++i) s.put<uint32_t>(i);
    s.putBytes("xyz", 3);
    // 5000 numbers of 4 bytes plus 3 bytes, far beyond the 16 allocated, so the buffer must have
    // grown.
    EXPECT_EQ(s.length(), 20003u);
    EXPECT_GE(s.capacity(), s.length());
    s.rewind();
    for (uint32_t i = 0; i < 5000; ++i) ASSERT_EQ(s.get<uint32_t>(), i);
    EXPECT_EQ(s.getByte(), 'x');
}

TEST(FStream, AppendAndMove) {
    FStream a, b;
    a.putBytes("abc", 3);
    b.putBytes("de", 2);
    a.append(b);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(a.data()), a.length()), "abcde");
    FStream c;
    a.moveTo(c);
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(a.capacity(), 0u);
    EXPECT_EQ(c.length(), 5u);
    EXPECT_EQ(c.position(), 5u);
}

TEST(FStream, LoadFile) {
    vxtest::TempDir dir;
    { std::ofstream(dir / "empty"); }
    { std::ofstream(dir / "five", std::ios::binary) << "12345"; }
    FStream s;
    ASSERT_TRUE(s.loadFile((dir / "empty").string()));
    EXPECT_EQ(s.length(), 0u);
    EXPECT_EQ(s.capacity(), 16u);
    ASSERT_TRUE(s.loadFile((dir / "five").string()));
    EXPECT_EQ(s.length(), 5u);
    // The capacity is the file size plus 16, here 5 + 16; the empty file above gives 0 + 16.
    EXPECT_EQ(s.capacity(), 21u);
    EXPECT_FALSE(s.loadFile((dir / "missing").string()));
    EXPECT_FALSE(s.loadFile(dir.path().string()));  // a folder is no file
    EXPECT_EQ(s.length(), 5u);                      // unchanged by the failures
}
