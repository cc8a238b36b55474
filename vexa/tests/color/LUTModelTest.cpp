/*
 * Exercises table loading and colour mapping on small in-memory data. A throwaway reader drives
 * the loading services of its base class in the order they depend on, with the shared status field
 * carrying failure from one step to the next. The reader tests feed it strings and check the
 * returned status, the table left behind and what went to stderr. The mapper tests skip loading:
 * they fill a table by hand or through Update, then compare mapped colours with values worked out
 * from that table.
 */
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Capture.h"
#include "support/TestData.h"

#include <vexa/color/lut/BaseLUTReader.h>
#include <vexa/color/lut/LinearLUTMapper.h>
#include <vexa/color/lut/TetrahedralLUTMapper.h>

namespace {

using vexa::LUTStatus;
using vexa::PixelRGB;

// A minimal format over the shared services: one content line "1D n" or "3D n", then rows with
// red varying fastest.
class RowReader : public vexa::BaseLUTReader {
public:
    // The services report failure through status instead of throwing, so it is tested before their
    // results are used. The separator has to be known before the first content line can be split
    // off.
    int32_t LoadFile(std::istream& in) override {
        beginLoad();
        detectLineSeparator(in);
        if (status != LUTStatus::Ok) return status;
        std::istringstream head(nextContentLine(in));
        if (status != LUTStatus::Ok) return status;
        std::string kind;
        int32_t n = 0;
        if (!(head >> kind >> n)) return status = LUTStatus::ReadFailed;
        // A refused size has already set status, so it is passed on unchanged; a size of -5 ends
        // here as SizeOutOfRange.
        if (!prepareTable(n, kind == "3D")) return status;
        // The product is taken in 64 bits because n cubed no longer fits in 32 bits from n = 1291
        // on.
        const long long count = is3D ? (long long)n * n * n : n;
        for (long long i = 0; i < count && status == LUTStatus::Ok; ++i) {
            const PixelRGB<float> c = parseThreeFloats(nextContentLine(in));
            // Leaving before the store keeps a failed row out of the table, so its entry stays at
            // zero while earlier rows remain.
            if (status != LUTStatus::Ok) break;
            // Row i splits into base-n digits, red lowest. With n = 2, row 5 goes to red 1, green
            // 0, blue 1.
            if (is3D)
                store3D(int32_t(i % n), int32_t(i / n % n), int32_t(i / (n * n)), c);
            else
                store1D(int32_t(i), c);
        }
        return status;
    }
};

int32_t load(RowReader& reader, const std::string& text) {
    std::istringstream in(text);
    return reader.LoadFile(in);
}

// With the default tolerance the match is exact. A NaN in either colour makes the comparison
// false, so an unexpected NaN fails the test.
bool same(const PixelRGB<float>& a, const PixelRGB<float>& b, float tolerance = 0.0f) {
    return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance && std::fabs(a.b - b.b) <= tolerance;
}

TEST(LUTReader, SharedServicesReadRowsAndReportEachFailure) {
    const std::string rows = "0 0 0\n0.5 0.25 1\n1 1 1\n";
    struct Case {
        const char* name;
        std::string text;
        int32_t status;
        // Empty when the load stops before the table is sized. After a bad row it has the full
        // declared length, with zeros from the failing row on.
        std::vector<PixelRGB<float>> rows;  // what the table holds afterwards
    };
    // The two long comment lines pin the search limit: '#' and 250 spaces put the line feed at
    // character 252, which is still found, while one more space moves it to 253 and the load
    // fails.
    const Case cases[] = {
        {"comments and blank lines", "# a table\n\n1D 3\n#\n" + rows, LUTStatus::Ok, {{0, 0, 0}, {0.5f, 0.25f, 1}, {1, 1, 1}}},
        {"CR LF, text after a row", "1D 2\r\n0 0 0 first\r\n1 0.5 0\r\n", LUTStatus::Ok, {{0, 0, 0}, {1, 0.5f, 0}}},
        {"bare CR", "1D 2\r0 0 0\r1 0.5 0\r", LUTStatus::Ok, {{0, 0, 0}, {1, 0.5f, 0}}},
        {"no last line break", "1D 2\n0 0 0\n1 2 3", LUTStatus::Ok, {{0, 0, 0}, {1, 2, 3}}},
        {"separator at character 252", "#" + std::string(250, ' ') + "\n1D 1\n1 1 1\n", LUTStatus::Ok, {{1, 1, 1}}},
        {"no separator in 252 characters", "#" + std::string(251, ' ') + "\n1D 1\n1 1 1\n", LUTStatus::NoLineSeparator, {}},
        {"short file, no separator", "1D 1", LUTStatus::NoLineSeparator, {}},
        {"table ends early", "1D 3\n0 0 0\n0.5 0.5 0.5\n", LUTStatus::BadTableRow, {{0, 0, 0}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}}},
        {"table ends in a comment", "1D 2\n1 1 1\n# done", LUTStatus::BadTableRow, {{1, 1, 1}, {0, 0, 0}}},
        {"short row", "1D 2\n1 1 1\n1 x 1\n", LUTStatus::BadTableRow, {{1, 1, 1}, {0, 0, 0}}},
        {"nothing after the size", "1D 2\n", LUTStatus::BadTableRow, {{0, 0, 0}, {0, 0, 0}}},
        {"nothing after the comments", "# only\n", LUTStatus::ReadFailed, {}},
        {"negative size", "1D -5\n", LUTStatus::SizeOutOfRange, {}},
        {"size over the largest", "3D 100000\n0 0 0\n", LUTStatus::SizeOutOfRange, {}},
    };
    for (const Case& c : cases) {
        RowReader reader;
        // A stale title shows that a load clears it, even one that stops at the separator.
        reader.title = "left over";
        std::string err = vxtest::stderrOf([&] { EXPECT_EQ(load(reader, c.text), c.status) << c.name; });
        EXPECT_EQ(reader.status, c.status) << c.name;
        EXPECT_TRUE(reader.title.empty()) << c.name;
        // Fatal on mismatch, because the loop below indexes the table by the expected length.
        ASSERT_EQ(reader.table1D.size(), c.rows.size()) << c.name;
        for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_TRUE(same(reader.table1D[i], c.rows[i])) << c.name << " " << i;
        // Compares two truths, so the notice must appear for the bare CR case and be absent from
        // the others.
        EXPECT_EQ(err.find("non-compliant") != std::string::npos, std::string(c.name) == "bare CR") << c.name << err;
    }
    EXPECT_EQ(vxtest::stderrOf([] {
                  RowReader reader;
                  load(reader, "1D 1\r1 1 1\r");
              }),
              "INFO: This file uses non-compliant line separator \\r (0x0D)\n");
}

TEST(LUTReader, StatusLifecycleAndUnopenedFile) {
    RowReader reader;
    EXPECT_EQ(reader.status, LUTStatus::NotLoaded);
    EXPECT_TRUE(reader.is3D);
    EXPECT_FALSE(reader.useFlatTable);
    std::ostringstream out;
    EXPECT_EQ(reader.SaveFile(out), LUTStatus::NotLoaded);

    // A reload starts again from empty tables.
    ASSERT_EQ(load(reader, "3D 2\n" + std::string("1 1 1\n") + "0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n"), 0);
    ASSERT_EQ(reader.table3D.size(), 2u);
    EXPECT_TRUE(same(reader.table3D[0][0][0], {1, 1, 1}));
    // The base SaveFile has no format to write: after a good load it still answers NotLoaded, and
    // after a failed one it returns that load's error. The stream stays empty throughout.
    EXPECT_EQ(reader.SaveFile(out), LUTStatus::NotLoaded);
    EXPECT_EQ(load(reader, "1D 1\n0.5 0.5 0.5\n"), 0);
    EXPECT_TRUE(reader.table3D.empty());
    EXPECT_FALSE(reader.is3D);
    EXPECT_EQ(load(reader, "1D 2\n1 1 1\n"), LUTStatus::BadTableRow);
    EXPECT_EQ(reader.SaveFile(out), LUTStatus::BadTableRow);
    EXPECT_TRUE(out.str().empty());

    vxtest::TempDir dir;
    // A stream that failed to open yields no characters, so it is reported as a missing separator,
    // not as a separate open error.
    std::ifstream missing(dir / "absent.lut", std::ios::binary);
    EXPECT_EQ(reader.LoadFile(missing), LUTStatus::NoLineSeparator);
}

TEST(LUTReader, FlatModeStoresRedFastestWithAZeroFourth) {
    RowReader reader;
    reader.useFlatTable = true;
    std::string text = "3D 2\n";
    // Red holds the row's own number, so a stored entry reveals which row it came from; row 6 is
    // "6 60 0.5".
    for (int i = 0; i < 8; ++i) text += std::to_string(i) + " " + std::to_string(10 * i) + " 0.5\n";
    ASSERT_EQ(load(reader, text), 0);
    EXPECT_TRUE(reader.table3D.empty());
    EXPECT_EQ(reader.flatSize, 2);
    ASSERT_EQ(reader.flatTable.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(reader.flatTable[i][0], float(i));
        EXPECT_EQ(reader.flatTable[i][1], float(10 * i));
        EXPECT_EQ(reader.flatTable[i][3], 0.0f);
    }
    // The same rows nested: row index r + 2 g + 4 b.
    RowReader nested;
    ASSERT_EQ(load(nested, text), 0);
    EXPECT_EQ(nested.table3D[1][0][0].r, 1.0f);
    EXPECT_EQ(nested.table3D[0][1][0].r, 2.0f);
    EXPECT_EQ(nested.table3D[0][0][1].r, 4.0f);
    EXPECT_EQ(nested.table3D[1][1][1].r, 7.0f);
}

TEST(LinearLUTMapper, InterpolatesClampsAndNormalisesByTheDomain) {
    vexa::LinearLUTMapper m;
    m.size = 3;
    m.table = {{0, 0, 2}, {0.5f, 0.5f, 3}, {1, 1, 4}};
    m.domainMin[2] = 2.0f;
    m.domainMax[2] = 4.0f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        PixelRGB<float> in, want;
    };
    // Blue's table runs from 2 to 4, and its domain brings results back to 0 to 1: input 0.5 hits
    // the middle entry, 3, and (3 - 2) / (4 - 2) = 0.5. Green 0.25 falls halfway between entries 0
    // and 0.5. A NaN channel becomes 0 without disturbing the others.
    const Case cases[] = {
        {{0.5f, 0.25f, 0.5f}, {0.5f, 0.25f, 0.5f}},
        {{1, 1, 1}, {1, 1, 1}},
        {{0, 0, 0}, {0, 0, 0}},
        {{2, -1, 0.75f}, {1, 0, 0.75f}},
        {{nan, 0.9f, nan}, {0, 0.9f, 0}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(same(m.MapPixelColor(c.in), c.want, 1e-6f)) << c.in.r << " " << c.in.g << " " << c.in.b;

    // A size beyond the table reads only what is there; nothing at all gives the colour back.
    m.size = 10;
    EXPECT_TRUE(same(m.MapPixelColor({1, 1, 1}), {1, 1, 1}, 1e-6f));
    m.table.clear();
    EXPECT_TRUE(same(m.MapPixelColor({0.3f, 0.2f, 0.1f}), {0.3f, 0.2f, 0.1f}));
    m.size = 0;
    EXPECT_TRUE(same(m.MapPixelColor({0.3f, 0.2f, 0.1f}), {0.3f, 0.2f, 0.1f}));
}

TEST(TetrahedralLUTMapper, GridPointsNaNAndEdges) {
    vexa::TetrahedralLUTMapper m;
    m.resize(3);
    // Distinct entries so a wrong tetrahedron or index shows.
    for (int r = 0; r < 3; ++r)
        for (int g = 0; g < 3; ++g)
            for (int b = 0; b < 3; ++b) m.table[r][g][b] = {float(r * r), float(g + 10 * b), float(r * g * b)};
    for (int r = 0; r < 3; ++r)
        for (int g = 0; g < 3; ++g)
            for (int b = 0; b < 3; ++b)
                EXPECT_TRUE(same(m.MapPixelColor({r / 2.0f, g / 2.0f, b / 2.0f}), m.table[r][g][b], 1e-5f));
    // Equal fractions lie on the diagonal from C000 to C111.
    const auto diag = m.MapPixelColor({0.25f, 0.25f, 0.25f});
    // Input 0.25 on a 3-point grid is position 0.5, midway between {0, 0, 0} and {1, 11, 1}.
    EXPECT_TRUE(same(diag, {0.5f, 5.5f, 0.5f}, 1e-5f));
    // Held to the grid's edge.
    EXPECT_TRUE(same(m.MapPixelColor({7, -3, 1.5f}), m.table[2][0][2], 1e-5f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One NaN channel turns the whole result black, unlike the linear mapper. Treating green as 0
    // would have given {1, 10, 0}.
    EXPECT_TRUE(same(m.MapPixelColor({0.5f, nan, 0.5f}), {0, 0, 0}));
    EXPECT_TRUE(same(m.MapPixelColor({nan, nan, nan}), {0, 0, 0}));

    // A size the table does not hold gives the colour back rather than reading past it.
    m.size = 5;
    // The last entry is {4, 22, 8}, so getting white back proves the table was not consulted.
    EXPECT_TRUE(same(m.MapPixelColor({1, 1, 1}), {1, 1, 1}));
    m.table.clear();
    m.size = 0;
    EXPECT_TRUE(same(m.MapPixelColor({0.2f, 0.4f, 0.6f}), {0.2f, 0.4f, 0.6f}));
}

TEST(TetrahedralLUTMapper, UpdateBoundsAndIdentity) {
    vexa::TetrahedralLUTMapper m;
    // Update does not grow the table, so it is sized first.
    m.resize(33);
    auto identity = [](const PixelRGB<float>& c) { return c; };
    m.Update(identity, 33);
    // Mixes grid points with positions between them: 0.5 lands on step 16 of 32, 0.13 on 4.16.
    // Interpolating an identity table must return the input in whichever tetrahedron it falls.
    for (float r : {0.0f, 0.13f, 0.5f, 0.77f, 1.0f})
        for (float g : {0.0f, 0.31f, 0.9f, 1.0f})
            for (float b : {0.0f, 0.05f, 0.66f, 1.0f}) EXPECT_TRUE(same(m.MapPixelColor({r, g, b}), {r, g, b}, 1e-5f));

    // Size 0 touches nothing, not even an empty colour function.
    const auto before = m.table;
    EXPECT_NO_THROW(m.Update(vexa::BaseLUTMapper::ColourFunction(), 0));
    m.Update([](const PixelRGB<float>&) { return PixelRGB<float>{9, 9, 9}; }, 0);
    EXPECT_EQ(m.table, before);

    // A size larger than the table is refused, not written past its end.
    auto nine = [](const PixelRGB<float>&) { return PixelRGB<float>{9, 9, 9}; };
    std::string err = vxtest::stderrOf([&] { m.Update(nine, 34); });
    EXPECT_NE(err.find("34"), std::string::npos) << err;
    EXPECT_EQ(m.table, before);
    m.table[5][2].resize(1);  // ragged
    EXPECT_FALSE(vxtest::stderrOf([&] { m.Update(nine, 33); }).empty());
    // This entry comes before the shortened row, so its old value shows the shape is checked
    // before writing starts.
    EXPECT_EQ(m.table[0][0][1], before[0][0][1]);

    // A single point samples the origin, not NaN.
    vexa::TetrahedralLUTMapper one;
    one.resize(1);
    // Adding 0.5 to red shows what the function was given: a NaN input would stay NaN and fail the
    // comparison.
    one.Update([](const PixelRGB<float>& c) { return PixelRGB<float>{c.r + 0.5f, c.g, c.b}; }, 1);
    EXPECT_TRUE(same(one.table[0][0][0], {0.5f, 0, 0}));
    EXPECT_TRUE(same(one.MapPixelColor({0.7f, 0.2f, 1}), {0.5f, 0, 0}));
}

}  // namespace
