/*
 * Covers camera noise profiles from the formula to the data behind it. A profile holds a and b for
 * three channels and converts samples forward and back; a lookup by maker, model and ISO builds
 * one from a table. That table is either built in or read from JSON, and a converter prints it as
 * C++ source. The tests therefore check the transform, the built-in numbers, the lookup rules and
 * the exact printed text, and finish with real raw files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <set>
#include <string>

#include <vexa/noise/NoiseProfile.h>
#include <vexa/noise/NoiseProfileConverter.h>
#include <vexa/libraw/RawImageLibRaw.h>
#include <vexa/camera_profiles/CamerasProfiles.h>

#include "support/Capture.h"
#include "support/TestData.h"

namespace {

using vxtest::ConsoleCapture;

// With a = 0.0001 and b = 0 the forward transform is 2 * sqrt(x / a + 3/8). At 0 that is 2 *
// sqrt(0.375) = 1.2247, and at 0.01 it is 2 * sqrt(100 + 0.375). NaN gives 0 in both directions,
// so it does not spread.
TEST(NoiseProfile, DefaultProfileTransforms) {
    const noiseprofile_t p;
    for (int c = 0; c < 3; ++c) {
        EXPECT_FLOAT_EQ(p.a[c], 0.0001f);
        EXPECT_EQ(p.b[c], 0.0f);
        EXPECT_NEAR(p.forward(0.0f, c), 1.2247449f, 1e-5f);
        EXPECT_NEAR(p.forward(0.01f, c), 2.0f * std::sqrt(100.375f), 1e-4f);
    }
    EXPECT_EQ(p.forward(-1.0f, 0), 0.0f);  // inner value not positive
    EXPECT_EQ(p.forward(std::numeric_limits<float>::quiet_NaN(), 0), 0.0f);
    EXPECT_EQ(p.backward(0.49f, 1), 0.0f);
    EXPECT_EQ(p.backward(std::numeric_limits<float>::quiet_NaN(), 1), 0.0f);
}

TEST(NoiseProfile, BackwardUndoesForwardAboveTheNoiseFloor) {
    float a[3] = {2e-5f, 3e-5f, 4e-5f}, b[3] = {1e-4f, -2e-4f, 0.0f};
    const noiseprofile_t p(a, b);
    for (int c = 0; c < 3; ++c)
        for (float x : {0.01f, 0.1f, 0.5f, 1.0f}) EXPECT_NEAR(p.backward(p.forward(x, c), c), x, 2e-3f * x) << c << " " << x;
}

TEST(NoiseProfileTable, HoldsTheCamerasInByteOrder) {
    const auto& table = vexa::builtinNoiseProfiles();
    ASSERT_EQ(table.size(), 264u);
    EXPECT_EQ(table.begin()->first, "Canon EOS 1000D");
    EXPECT_EQ(table.rbegin()->first, "YI TECHNOLOGY M1");
    // Map iterators cannot be subtracted, so std::distance counts the steps from the start. Each
    // pair below turns on a single byte: a space sorts before '-', 'G' before 'e', and '0' before
    // 'M'.
    auto before = [&](const char* a, const char* b) {
        return std::distance(table.begin(), table.find(a)) < std::distance(table.begin(), table.find(b));
    };
    EXPECT_TRUE(before("Canon EOS M6", "Canon EOS-1D Mark II"));
    EXPECT_TRUE(before("LGE Nexus 5X", "Leica X2"));
    EXPECT_TRUE(before("Olympus E-M10 Mark II", "Olympus E-M1MarkII"));
    std::set<std::string> canonical;
    for (const auto& [key, entries] : table) {
        std::string k = key;
        vexa::CamerasProfiles::canonizeName(k);
        canonical.insert(k);
    }
    EXPECT_EQ(canonical.size(), 264u);  // no two cameras meet under canonisation

    const auto& canon = table.at("Canon EOS 1000D");
    ASSERT_EQ(canon.size(), 5u);
    EXPECT_EQ(canon.at(800).a[1], 1.48649e-05f);
    EXPECT_EQ(canon.at(1600).b[0], 3.2918e-07f);
    // The table keeps a negative a and a zero a as they are. The lookup test below shows that the
    // zero is not passed on.
    EXPECT_EQ(table.at("Nikon D5100").at(25600).a[1], -0.0139091f);
    EXPECT_EQ(table.at("Panasonic DMC-GX1").at(160).a[0], 0.0f);
}

// All three channels of the result come from channel 1 of the table. ISO 150 lies halfway between
// 100 and 200, so a is the mean of the two, 3.257185e-06. ISO 50 and 6400 lie outside the entries
// and take the first and the last one, without extrapolation.
TEST(NoiseProfileLookup, InterpolatesOnChannelOneAndClampsAtTheEnds) {
    // Canon EOS 1000D holds ISO 100 and 200 with a[1] 2.55151e-06 and 3.96286e-06.
    const noiseprofile_t mid = get_noiseprofile("Canon", "EOS 1000D", 150);
    for (int c = 0; c < 3; ++c) {
        EXPECT_FLOAT_EQ(mid.a[c], (2.55151e-06f + 3.96286e-06f) * 0.5f);
        EXPECT_FLOAT_EQ(mid.b[c], (2.94327e-08f + 3.08989e-08f) * 0.5f);
    }
    EXPECT_EQ(get_noiseprofile("Canon", "EOS 1000D", 50).a[0], 2.55151e-06f);
    EXPECT_EQ(get_noiseprofile("Canon", "EOS 1000D", 200).a[2], 3.96286e-06f);
    EXPECT_EQ(get_noiseprofile("Canon", "EOS 1000D", 6400).a[0], 3.01911e-05f);
    // Channel 0 of the table is zero here; the result is not.
    EXPECT_EQ(get_noiseprofile("Panasonic", "DMC-GX1", 160).a[0], 7.72224e-06f);
}

// A dash still counts, so "EOS-1000D" does not match. A hit prints the table's own spelling,
// whatever spelling was asked for. A miss prints nothing and returns the default profile,
// recognised here by its a of 0.0001.
TEST(NoiseProfileLookup, MatchesIgnoringCaseSpacesQuotesAndSlashes) {
    struct Case { const char* maker; const char* model; bool found; };
    const Case cases[] = {{"canon", "eos 1000d", true},   {"CANON", "EOS1000D", true}, {"Can\"on", "EOS/1000D", true},
                          {"Canon", "EOS 1000 D", true},  {"Canon", "EOS-1000D", false}, {"Nobody", "X1", false}};
    for (const Case& c : cases) {
        ConsoleCapture out;
        const noiseprofile_t p = get_noiseprofile(c.maker, c.model, 100);
        const std::string text = out.text();
        if (c.found) {
            EXPECT_EQ(p.a[1], 2.55151e-06f) << c.maker << " " << c.model;
            EXPECT_EQ(text, "Noise profile found for: 'Canon EOS 1000D'\n");
        } else {
            EXPECT_EQ(p.a[1], 0.0001f) << c.maker << " " << c.model;
            EXPECT_EQ(text, "");
        }
    }
}

TEST(NoiseProfileLookup, RealDataFileThroughTheConverter) {
    VX_REQUIRE_TESTDATA(file, "noiseprofiles/noiseprofiles.json");
    const noiseprofile_table_t table = vexa::readNoiseProfiles(file.string());
    EXPECT_GT(table.size(), 264u);
    const auto& nikon = table.at("Nikon D7500");
    EXPECT_TRUE(nikon.count(64508) && nikon.count(81275));
    const float a100 = table.at("Canon EOS 1000D").at(100).a[1], a200 = table.at("Canon EOS 1000D").at(200).a[1];
    // The last digit of 2.55151e-06 stands at 1e-11, so the tolerance is one unit of that digit.
    EXPECT_NEAR(a100, 2.55151e-06f, 1e-11f);  // the same camera data as the built-in table
    // Channel 2 is read, yet the expected value is interpolated from channel 1.
    EXPECT_FLOAT_EQ(vexa::lookupNoiseProfile(table, "canon", "eos 1000d", 150).a[2], a100 + (a200 - a100) * 0.5f);
    // The printed table reads back to the same single-precision values.
    const std::string source = vexa::noiseProfileTableSource(table);
    EXPECT_NE(source.find("\"Canon EOS 1000D\",\n\t\t{\n\t\t\t{\n\t\t\t\t100, // iso\n"), std::string::npos);
    EXPECT_NE(source.find("{ 4.71791e-06f, 2.55151e-06f, 5.58581e-06f }, // a\n"), std::string::npos);
}

class NoiseProfileConverter : public testing::Test {
protected:
    // Each call overwrites the same file, so a path returned earlier then leads to the newer
    // content. The stream is a temporary that closes at the end of its statement, so the file is
    // complete before the path is returned.
    std::string write(const std::string& json) {
        const std::string path = (dir_ / "profiles.json").string();
        std::ofstream(path) << json;
        return path;
    }
    static std::string convert(const std::string& path) {
        ConsoleCapture out;
        devReadNoiseprofile(path);
        return out.text();
    }
    vxtest::TempDir dir_;
};

const std::string kEmptyTable =
    "static const std::map<std::string, std::map<int, noiseprofile_data_t>> noiseprofiles = \n{\n}\n";

// An empty path passes without a message, while a missing file is reported on stderr; both still
// print a table and throw nothing. GoogleTest allows one stderr capture at a time, so the first
// must be collected before the second begins.
TEST_F(NoiseProfileConverter, EmptyAndMissingPathsPrintTheEmptyTable) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(convert(""), kEmptyTable);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(convert((dir_ / "absent.json").string()), kEmptyTable);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error parsing settings file \"" + (dir_ / "absent.json").string() + "\": "),
              std::string::npos);
}

// The second "Dup" replaces the first as a whole, so ISO 1 is gone, and of its two ISO 2 entries
// the later one, with the sevens, stays. Numbers may come as strings, and a fourth value in a list
// is dropped. Output is sorted, with Acme before Zed and ISO 100 before 200, and a camera without
// profiles keeps an empty block. A whole number needs the added .0 because 3f is not a valid C++
// literal, while 1e+06f is.
TEST_F(NoiseProfileConverter, PrintsInKeyOrderLaterEntriesWinAndKeysAreEscaped) {
    const std::string path = write(R"({"noiseprofiles": [
      {"maker": "Zed", "models": [{"model": "One", "profiles": []}]},
      {"maker": "Acme", "models": [
        {"model": "Q\"1\\", "profiles": [{"iso": 200, "a": [0.5, 3, 0], "b": [1e-06, -0.0139091, 1000000]},
                                         {"iso": "100", "a": ["1", 2, 3, 4], "b": [0, 0, 0]}]},
        {"model": "Dup", "profiles": [{"iso": 1, "a": [1, 1, 1], "b": [1, 1, 1]}]},
        {"model": "Dup", "profiles": [{"iso": 2, "a": [2, 2, 2], "b": [2, 2, 2]},
                                      {"iso": 2, "a": [7, 7, 7], "b": [7, 7, 7]}]}]}]})");
    const std::string expected = std::string("static const std::map<std::string, std::map<int, noiseprofile_data_t>> noiseprofiles = \n{\n") +
        "\t{\n\t\t\"Acme Dup\",\n\t\t{\n"
        "\t\t\t{\n\t\t\t\t2, // iso\n\t\t\t\t{\n\t\t\t\t\t{ 7.0f, 7.0f, 7.0f }, // a\n\t\t\t\t\t{ 7.0f, 7.0f, 7.0f }, // b\n\t\t\t\t},\n\t\t\t},\n"
        "\t\t},\n\t},\n"
        "\t{\n\t\t\"Acme Q\\\"1\\\\\",\n\t\t{\n"
        "\t\t\t{\n\t\t\t\t100, // iso\n\t\t\t\t{\n\t\t\t\t\t{ 1.0f, 2.0f, 3.0f }, // a\n\t\t\t\t\t{ 0.0f, 0.0f, 0.0f }, // b\n\t\t\t\t},\n\t\t\t},\n"
        "\t\t\t{\n\t\t\t\t200, // iso\n\t\t\t\t{\n\t\t\t\t\t{ 0.5f, 3.0f, 0.0f }, // a\n\t\t\t\t\t{ 1e-06f, -0.0139091f, 1e+06f }, // b\n\t\t\t\t},\n\t\t\t},\n"
        "\t\t},\n\t},\n"
        "\t{\n\t\t\"Zed One\",\n\t\t{\n\t\t},\n\t},\n"
        "}\n";
    EXPECT_EQ(convert(path), expected);
}

// A list with too few values is an error, although one with too many is cut. The string "inf" is
// taken as a number, so it fails for not being finite. No part of the table may be printed before
// all profiles have been accepted, as the empty stdout shows.
TEST_F(NoiseProfileConverter, BadProfilesFailNamingTheProfile) {
    struct Case { const char* json; const char* says; };
    const Case cases[] = {
        {R"({"noiseprofiles": [{"maker": "Acme", "models": [{"model": "Two", "profiles": [{"iso": 400, "a": [1, 2], "b": [1, 2, 3]}]}]}]})",
         "'Acme Two' ISO 400: \"a\" holds 2 values"},
        {R"({"noiseprofiles": [{"maker": "Acme", "models": [{"model": "Two", "profiles": [{"iso": 400, "a": [1, 2, 3], "b": []}]}]}]})",
         "'Acme Two' ISO 400: \"b\" holds 0 values"},
        {R"({"noiseprofiles": [{"maker": "Acme", "models": [{"model": "Two", "profiles": [{"iso": 400, "a": [1, 2, 3], "b": [1, 2, "inf"]}]}]}]})",
         "not finite"},
    };
    for (const Case& c : cases) {
        const std::string path = write(c.json);
        ConsoleCapture out;
        try {
            devReadNoiseprofile(path);
            // Reached only if nothing was thrown. An exception of another type is not caught here
            // and fails the test by itself.
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        EXPECT_EQ(out.text(), "");  // nothing printed on failure
    }
    const std::string badIso = write(R"({"noiseprofiles": [{"maker": "A", "models": [{"model": "B", "profiles": [{"iso": "1 00", "a": [1, 2, 3], "b": [1, 2, 3]}]}]}]})");
    ConsoleCapture out;
    // Must run before the next write, which puts other content into the same file.
    EXPECT_ANY_THROW(devReadNoiseprofile(badIso));
    EXPECT_ANY_THROW(devReadNoiseprofile(write(R"({"noiseprofiles": [{"models": []}]})")));  // no "maker"
    EXPECT_EQ(out.text(), "");
}

}  // namespace

TEST(NoiseProfileTable, HoldsEveryMeasuredEntry) {
    const auto& table = vexa::builtinNoiseProfiles();
    size_t entries = 0, negativeB = 0, negativeB1 = 0, unmeasured = 0;
    std::set<std::string> negativeCameras, equalChannels;
    size_t fewest = SIZE_MAX, most = 0;
    for (const auto& [key, isos] : table) {
        entries += isos.size();
        fewest = std::min(fewest, isos.size());
        most = std::max(most, isos.size());
        // Starts false for a camera without entries, which would otherwise count as having equal
        // channels.
        bool equal = !isos.empty();
        for (const auto& [iso, e] : isos) {
            // An entry counts once however many of its channels are negative, while negativeB1
            // looks at channel 1 alone. The 720 entries are therefore among the 847.
            if (e.b[0] < 0 || e.b[1] < 0 || e.b[2] < 0) {
                ++negativeB;
                negativeCameras.insert(key);
            }
            if (e.b[1] < 0) ++negativeB1;
            // Counts entries with some channel whose a and b are both zero. Since a[1] must not be
            // zero in any entry, the 165 come from channels 0 and 2, and the lookup can build on
            // channel 1.
            if ((e.a[0] == 0 && e.b[0] == 0) || (e.a[1] == 0 && e.b[1] == 0) || (e.a[2] == 0 && e.b[2] == 0)) ++unmeasured;
            equal = equal && e.a[0] == e.a[1] && e.a[1] == e.a[2] && e.b[0] == e.b[1] && e.b[1] == e.b[2];
            EXPECT_NE(e.a[1], 0.0f) << key << " " << iso;
        }
        if (equal) equalChannels.insert(key);
    }
    EXPECT_EQ(entries, 4028u);
    EXPECT_EQ(negativeB, 847u);
    EXPECT_EQ(negativeCameras.size(), 118u);
    EXPECT_EQ(negativeB1, 720u);
    EXPECT_EQ(unmeasured, 165u);
    EXPECT_EQ(fewest, 4u);
    EXPECT_EQ(most, 38u);
    EXPECT_EQ(equalChannels, (std::set<std::string>{"Canon EOS 20D", "Canon EOS 350D", "Nikon D800", "Olympus E-M5",
                                                    "Olympus E-PL1", "Pentax K-5", "Pentax K100D", "Pentax K100D Super",
                                                    "Sony DSLR-A700", "Sony NEX-6"}));
    EXPECT_EQ(table.at("Nikon D5100").at(25600).a[1], -0.0139091f);
    EXPECT_EQ(table.at("Nikon D7500").size(), 38u);
    EXPECT_EQ(table.at("Nikon D7500").at(1638400).b[1], -0.000605176f);
    EXPECT_EQ(table.at("Panasonic DMC-GX1").at(500).b[0], -2.37989e-06f);
}

// The 550D's file names itself "EOS Kiss X4" and carries no ISO: it takes its synonym's lowest entry.
TEST(NoiseProfileLookup, RealCanonRawsGetTheirMeasuredEntry) {
    struct File { const char* path; const char* key; };
    int opened = 0;
    for (const File& f : {File{"raw-real/canon-eos-6d-lossy-linear.dng", "Canon EOS 6D"},
                          File{"raw-real/canon-eos-550d-magiclantern.dng", "Canon EOS 550D"}}) {
        const auto path = vxtest::testDataFile(f.path);
        if (path.empty()) continue;
        ++opened;
        vexa::RawImageLibRaw raw(std::make_shared<bool>(false));
        raw.open(path.string(), false, false);
        const int iso = int(raw.exifData.isoSpeed);
        const auto& entries = vexa::builtinNoiseProfiles().at(f.key);
        // The entry at the shot's ISO, or the nearest end of the measured range.
        const auto it = entries.lower_bound(iso);
        const noiseprofile_data_t& expected = it == entries.end() ? entries.rbegin()->second : it->second;
        // An ISO strictly between two entries would be interpolated, and no single entry could
        // then be the expected one, so the test stops here in that case.
        ASSERT_TRUE(it == entries.end() || it->first == iso || it == entries.begin()) << f.key << " ISO " << iso;
        ConsoleCapture out;
        const noiseprofile_t p = get_noiseprofile(raw.make, raw.model, iso);
        EXPECT_EQ(out.text(), std::string("Noise profile found for: '") + f.key + "'\n");
        EXPECT_EQ(p.a[1], expected.a[1]) << f.key << " ISO " << iso;
        EXPECT_EQ(p.b[1], expected.b[1]) << f.key << " ISO " << iso;
        // A lookup that found no camera would return the default profile, so the result must
        // differ from it.
        EXPECT_NE(p.a[1], noiseprofile_t().a[1]);
    }
    if (opened == 0) GTEST_SKIP() << "sample DNGs absent";
}
