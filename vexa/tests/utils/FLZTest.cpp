/*
 * Checks the FLZ encoder and decoder, first apart and then together. Streams written by hand pin
 * the bit layout and the refusal of malformed input without relying on the encoder, and the
 * encoder tests look at sizes, flag bits and use from several threads. The parameterised round
 * trip joins both halves: each input is compressed at levels 0 to 5, decoded and compared. The
 * decoder is told the output size by its caller, so the tests carry the original length alongside
 * the stream.
 */
#include <vexa/utils/FLZ/FLZDecoder.h>
#include <vexa/utils/FLZ/FLZEncoder.h>

#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

// The encoder hands its buffer over through out, and the caller owns it. The bytes are copied into
// a vector first, then the buffer is released with free rather than delete.
Bytes compress(const Bytes& in, int level) {
    uint8_t* out = nullptr;
    uint32_t length = 0;
    EXPECT_TRUE(FLZCompressMemory(&out, &length, in.data(), uint32_t(in.size()), true, level));
    Bytes result(out, out + length);
    std::free(out);
    return result;
}

bool decompress(const Bytes& stream, size_t size, Bytes& out) {
    // The 0xCD fill helps show bytes the decoder reported as done but never wrote.
    out.assign(size, 0xCD);
    return FLZDecompressMemory(stream.data(), out.data(), int(stream.size()), int(size));
}

// Float records like a camera profile's: smooth curves with a little noise.
Bytes profileLike(size_t bytes, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.f, 1e-4f);
    std::vector<float> v(bytes / 4);
    // A sawtooth with a period of 90 values, where each seventh value gets noise. For example i =
    // 91 gives 1/90 plus noise, because 91 is 13 * 7. The byte count should be a multiple of 4;
    // left-over bytes stay zero.
    for (size_t i = 0; i < v.size(); ++i) v[i] = float(i % 90) / 90.f + (i % 7 == 0 ? noise(rng) : 0.f);
    Bytes b(bytes);
    std::memcpy(b.data(), v.data(), v.size() * 4);
    return b;
}

Bytes randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    // Keeps the low 8 bits of each draw. The generator's sequence is fixed by the standard, so a
    // seed gives the same bytes on each run.
    for (auto& x : b) x = uint8_t(rng());
    return b;
}

}  // namespace

TEST(FLZDecoder, DecodesHandWrittenStreams) {
    struct Case { const char* name; Bytes stream; std::string expected; };
    // After the flag byte, bits are read from the top down. In the first stream, 1 01000001 is the
    // literal A, 0 opens a copy, 0011 10 is code 6 (repeat the last byte) and 10 0 is 2, meaning
    // three copies. In the second, 0100 000 is code 8, a match at distance 4, and 00 gives it
    // length 3.
    const Case cases[] = {
        {"LiteralThenRepeat", {0x00, 0xA0, 0x8E, 0x80}, "AAAA"},
        {"FourLiteralsThenMatch", {0x00, 0xB0, 0xD8, 0xAC, 0x75, 0x82, 0x00}, "abcXabc"},
    };
    for (const Case& c : cases) {
        Bytes out;
        ASSERT_TRUE(decompress(c.stream, c.expected.size(), out)) << c.name;
        EXPECT_EQ(std::string(out.begin(), out.end()), c.expected) << c.name;
    }
}

TEST(FLZDecoder, ZeroOutputWritesNothingWhateverTheStream) {
    const Bytes garbage = {0xFF, 0xFF};
    uint8_t sentinel = 0x5A;
    // With no room for output the stream is not judged at all: garbage and a null pointer both
    // succeed, and the sentinel shows that nothing was stored.
    EXPECT_TRUE(FLZDecompressMemory(garbage.data(), &sentinel, 2, 0));
    EXPECT_TRUE(FLZDecompressMemory(nullptr, &sentinel, 0, 0));
    EXPECT_EQ(sentinel, 0x5A);
}

TEST(FLZDecoder, RefusesMalformedStreams) {
    struct Case { const char* name; Bytes stream; size_t size; };
    // The stream that decodes to AAAA appears twice, with sizes 5 and 2. Both must fail, so a size
    // that is too large is refused just like one that is too small.
    const Case cases[] = {
        {"EmptyInput", {}, 1},
        {"EndsBeforeOutputIsFull", {0x00, 0xA0, 0x8E, 0x80}, 5},
        {"RepeatWithNothingWritten", {0x00, 0x1C, 0x00}, 3},          // flag 0, code 6, t = 0
        {"MatchReachingBeforeStart", {0x00, 0xA0, 0x90, 0x00}, 4},    // literal, then a match of distance 3
        {"RepeatLongerThanRoomLeft", {0x00, 0xA0, 0x8E, 0x80}, 2},
        {"AlphabetLengthPastEnd", {0x01, 0xFF, 0xFF, 0xFF, 0x7F, 0x80}, 1},
        {"AlphabetTooShortForLength", {0x01}, 1},
        {"LiteralIndexPastAlphabet", {0x01, 0x06, 0x00, 0x00, 0x00, 0x80, 0x80, 0x00, 0x41}, 1},
    };
    for (const Case& c : cases) {
        Bytes out;
        EXPECT_FALSE(decompress(c.stream, c.size, out)) << c.name;
    }
}

TEST(FLZDecoder, FlagBitsChangePrefixWidths) {
    // Literal 'A', then a repeat whose length field has set 1's 3-bit prefix: "011 00" = 4.
    const Bytes wide = {0x04, 0xA0, 0x8E, 0x60};
    Bytes out;
    ASSERT_TRUE(decompress(wide, 6, out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "AAAAAA");
    Bytes narrow = wide;
    narrow[0] = 0;  // read with the 2-bit prefix the same bits mean something else
    // Read with 2 bits the prefix is 01, so the repeat makes two copies instead of five, and the
    // next 1 bit opens a literal the stream is too short to finish. The check accepts a refusal as
    // well as a different text.
    EXPECT_FALSE(decompress(narrow, 6, out) && std::string(out.begin(), out.end()) == "AAAAAA");
}

TEST(FLZDecoder, NearMatchRebuildsOffsetFromHighPart) {
    // 200 literals; a match of code 134 (distance 130, high part 2); a repeat, which keeps the
    // high part; then code 1 with lo = 10: code 138, distance 134.
    FStream bits;
    bits.putByte(0x00);
    Bytes expected;
    for (int i = 0; i < 200; ++i) {
        // A literal is a 1 bit followed by the plain byte, 9 bits in all, as no alphabet is in
        // use.
        bits.putBits(1, 1);
        bits.putBits(uint32_t(i), 8);
        expected.push_back(uint8_t(i));
    }
    bits.putBits(0b0'1000'0000110'00, 14);  // flag, G(15) = 134, G(3) = 0
    // The index follows the growing vector, so the distance stays 130 and size 200 reads entries
    // 70, 71 and 72. The last match starts at size 204 and reads from 204 - 134 = 70 again.
    for (int i = 0; i < 3; ++i) expected.push_back(expected[expected.size() - 130]);
    bits.putBits(0b0'0011'10'00, 9);  // flag, code 6, G(3) = 0: one more copy
    expected.push_back(expected.back());
    bits.putBits(0b0'0001'00'100'010, 13);  // flag, code 1, G(3) = 0, G(6) = 10
    for (int i = 0; i < 3; ++i) expected.push_back(expected[expected.size() - 134]);
    // The literals and copies take 1836 bits, or 229 bytes and 4 bits. Length counts completed
    // bytes, so without the flush the last half byte would be lost.
    bits.flushBits();
    const Bytes stream(bits.data(), bits.data() + bits.length());
    Bytes out;
    ASSERT_TRUE(decompress(stream, expected.size(), out));
    EXPECT_EQ(out, expected);
}

TEST(FLZEncoder, EmptyInputLayout) {
    EXPECT_EQ(compress({}, 0), (Bytes{0x02}));  // flags alone: set 2 wide, no alphabet
    EXPECT_EQ(compress({}, 3), (Bytes{0x03, 0x04, 0x00, 0x00, 0x00, 0xFF}));
}

TEST(FLZEncoder, RunOfOneValueIsSmallAndLevelDecidesAlphabet) {
    const Bytes run(100000, 0x07);
    EXPECT_LT(compress(run, 3).size(), run.size() / 100);
    Bytes records = randomBytes(64 << 10, 5);  // few distinct values, as in records of small numbers
    // The remainder leaves only the values 0 to 19. Bit 0 of the first stream byte then tells
    // whether the encoder wrote an alphabet for them.
    for (auto& b : records) b = uint8_t(b % 20);
    EXPECT_EQ(compress(records, 0)[0] & 1, 0);
    EXPECT_EQ(compress(records, 5)[0] & 1, 0);
    EXPECT_EQ(compress(records, 3)[0] & 1, 1);
}

TEST(FLZEncoder, ConcurrentEncodesAgreeWithSerialOne) {
    const Bytes in = profileLike(256 << 10, 7);
    const Bytes expected = compress(in, 3);
    std::vector<Bytes> results(4);
    std::vector<std::thread> threads;
    // Each thread writes to its own element. The vector already has its final size, so the
    // captured references stay valid until the joins below.
    for (auto& r : results) threads.emplace_back([&in, &r] { r = compress(in, 3); });
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, expected);
}

struct RoundTripCase {
    const char* name;
    Bytes data;
};

class FLZRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(FLZRoundTrip, EveryLevelDecodesToInput) {
    const Bytes& in = GetParam().data;
    for (int level : {0, 1, 2, 3, 4, 5}) {
        const Bytes stream = compress(in, level);
        Bytes out;
        ASSERT_TRUE(decompress(stream, in.size(), out)) << "level " << level;
        ASSERT_EQ(out, in) << "level " << level;
        // Drops the last byte; the min keeps the end iterator in range should the stream be empty.
        Bytes tooShort(stream.begin(), stream.end() - std::min<size_t>(stream.size(), 1));
        if (!in.empty() && (stream[0] & 1) == 0) {  // an alphabet's tail may be unused, the bits are not
            EXPECT_FALSE(decompress(tooShort, in.size(), out) && out == in) << "level " << level;
        }
    }
}

static Bytes repeated(size_t n) {
    Bytes b(n);
    // The literal has 15 characters before its terminator, so index 15 starts again at 'c' and the
    // terminator is never copied.
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t("camera profile "[i % 15]);
    return b;
}

// Short words in random order: long stretches of short matches, written as flag-free runs.
static Bytes words(size_t n) {
    static const char* list[] = {"exposure ", "bracket ", "tone ", "map ", "ghost ", "merge ", "raw ", "lens "};
    std::mt19937 rng(11);
    std::string s;
    while (s.size() < n) s += list[rng() % 8];
    // The loop stops at or past n, so the last word may be cut to give exactly n bytes.
    return Bytes(s.begin(), s.begin() + long(n));
}

// The lambda turns each case name into part of the test name, so the names must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Inputs, FLZRoundTrip,
                         ::testing::Values(RoundTripCase{"Empty", {}}, RoundTripCase{"OneByte", {0x42}},
                                           RoundTripCase{"ThreeBytes", {1, 2, 3}},
                                           RoundTripCase{"OneValueRun", Bytes(100000, 0x07)},
                                           RoundTripCase{"Repetitive", repeated(70000)},
                                           RoundTripCase{"Random", randomBytes(50000, 1)},
                                           RoundTripCase{"Words", words(100000)},
                                           RoundTripCase{"ProfileLike1MiB", profileLike(1 << 20, 2)},
                                           RoundTripCase{"Random1MiB", randomBytes(1 << 20, 3)}),
                         [](const auto& i) { return std::string(i.param.name); });
