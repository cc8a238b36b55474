/*
 * Runs FPPMT over real files in a temporary folder and checks three things: that decoding restores
 * the input, that file errors are reported, and that damaged data is refused. The round trip
 * writes an input, packs it with one object and unpacks it with another, so nothing but the packed
 * file links the two. The corruption test instead loads the packed bytes into the decoder's input
 * and calls the inner decode step, where the thrown message can be seen.
 */
#include <vexa/utils/PPM/FPPMT.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "support/Capture.h"
#include "support/TestData.h"

namespace {

// Reads in binary so no byte is translated. A file that cannot be opened gives an empty string.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so the file is flushed and closed by the end of the statement and can
// be read at once.
void spit(const std::filesystem::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

std::string text(size_t n) {
    static const char* words[] = {"exposure ", "bracket ", "tone ", "map ", "ghost ", "merge ", "raw ", "lens "};
    std::mt19937 rng(11);
    std::string s;
    while (s.size() < n) s += words[rng() % 8];
    // The loop adds whole words and may overshoot; the cut gives exactly n characters.
    return s.substr(0, n);
}

std::string noise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = char(rng());
    return s;
}

}  // namespace

TEST(FPPMT, RoundTripsWithFreshCoders) {
    struct Case { const char* name; std::string data; };
    const Case cases[] = {
        {"Empty", ""},
        {"OneByte", "x"},
        {"Text", text(20000)},
        {"Zeros", std::string(50000, '\0')},
        {"NoiseAcrossModelRestart", noise(300000, 3)},  // enough new contexts to restart the model
    };
    vxtest::TempDir dir;
    for (const Case& c : cases) {
        spit(dir / "in", c.data);
        FPPMT encoder, decoder;
        ASSERT_TRUE(encoder.EncodeFile((dir / "in").string(), (dir / "packed").string())) << c.name;
        ASSERT_TRUE(decoder.DecodeFile((dir / "packed").string(), (dir / "out").string())) << c.name;
        EXPECT_EQ(slurp(dir / "out"), c.data) << c.name;
        // The decoder has to rebuild its model at the same points as the encoder, or the two would
        // drift apart; equal counts check this.
        EXPECT_EQ(decoder.modelRestarts(), encoder.modelRestarts()) << c.name;
        // The length singles out the noise case, the only one of 300000 bytes.
        if (c.data.size() == 300000) {
            EXPECT_GE(encoder.modelRestarts(), 1u);
        }
        const std::string packed = slurp(dir / "packed");
        ASSERT_GE(packed.size(), 8u) << c.name;
        // The packed file starts with the original length, lowest byte first: the 20000 bytes of
        // Text are 0x4E20 and are stored as 20 4E 00 00.
        EXPECT_EQ(uint32_t(uint8_t(packed[0])) | uint32_t(uint8_t(packed[1])) << 8 | uint32_t(uint8_t(packed[2])) << 16 |
                      uint32_t(uint8_t(packed[3])) << 24,
                  c.data.size())
            << c.name;
        if (c.data.empty()) {
            EXPECT_EQ(packed.size(), 8u);
        }
        // Converting to std::string compares the characters rather than the two pointers.
        if (c.name == std::string("Text")) {
            EXPECT_LT(packed.size(), c.data.size() / 4);
        }
    }
}

TEST(FPPMT, Failures) {
    vxtest::TempDir dir;
    spit(dir / "in", text(1000));
    FPPMT coder;
    const std::string missing = (dir / "missing").string(), nowhere = (dir / "no" / "such" / "out").string();
    const std::string err = vxtest::stderrOf([&] {
        EXPECT_FALSE(coder.EncodeFile(missing, (dir / "out").string()));
        EXPECT_FALSE(FPPMT().EncodeFile((dir / "in").string(), nowhere));
        // The one call here that should succeed; it supplies the packed file for the next check
        // and must print nothing, as the line count below allows for four failures only. A failed
        // ASSERT leaves just the lambda.
        ASSERT_TRUE(FPPMT().EncodeFile((dir / "in").string(), (dir / "packed").string()));
        EXPECT_FALSE(FPPMT().DecodeFile((dir / "packed").string(), nowhere));
        EXPECT_FALSE(FPPMT().DecodeFile(missing, (dir / "out").string()));
    });
    // Each failure once, naming the file.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 4) << err;
    EXPECT_NE(err.find(" Cannot find " + missing + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find(" Cannot write " + nowhere + "\n"), std::string::npos) << err;
}

TEST(FPPMT, CorruptDataIsRefusedNotTrusted) {
    vxtest::TempDir dir;
    spit(dir / "in", text(5000));
    ASSERT_TRUE(FPPMT().EncodeFile((dir / "in").string(), (dir / "packed").string()));
    std::string packed = slurp(dir / "packed");
    struct Case { const char* name; std::string data; };
    std::string flipped = packed;
    // Starts at byte 10 and inverts each seventh one, which leaves the first 8 bytes, and so the
    // stored length, intact.
    for (size_t i = 10; i < flipped.size(); i += 7) flipped[i] = char(~flipped[i]);
    std::string huge = packed;
    // Byte 3 is the top byte of the length, so 5000 (0x1388) becomes 0x7F001388, or 2130711432.
    huge[3] = '\x7f';  // claims two gigabytes from a few hundred bytes
    std::string truncated = packed.substr(0, packed.size() - 3);
    const Case cases[] = {{"TooShort", "ab"}, {"Flipped", flipped}, {"HugeLength", huge}, {"Truncated", truncated}};
    for (const Case& c : cases) {
        spit(dir / "bad", c.data);
        FPPMT decoder;
        ASSERT_TRUE(decoder.input.loadFile((dir / "bad").string()));
        bool refused = false;
        try {
            decoder.DecodeInternalStream();
        } catch (const char* e) {
            refused = std::string(e) == "Input data corrupt";
        }
        EXPECT_TRUE(refused) << c.name;
    }
}
