/*
 * Checks the readers for four text formats of colour tables (cube, 3dl, look and csp), and the
 * functions that pick a reader by file extension and turn a file into a mapper or a transform.
 * Small helpers write tables as text, load feeds them to a reader through a string stream, and the
 * tests compare the returned status and the stored entries. Tables are indexed [r][g][b] whatever
 * the order in the file: red varies fastest in cube, csp and look data, blue in 3dl. Later tests
 * write files to a temporary directory and send colours through the finished transform. Those that
 * need sample files skip themselves when there are none.
 */
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestData.h"

#include <vexa/color/lut/LUT3DL.h>
#include <vexa/color/lut/LUTCSP.h>
#include <vexa/color/lut/LUTCube.h>
#include <vexa/color/lut/LUTFiles.h>
#include <vexa/color/lut/LUTLook.h>
#include <vexa/color/lut/LUTTransform.h>
#include <vexa/color/lut/LinearLUTMapper.h>
#include <vexa/color/lut/TetrahedralLUTMapper.h>

namespace {

using vexa::LUTStatus;
using vexa::PixelRGB;

// The status is returned rather than asserted, so callers can test for failures as well. What was
// read stays in the reader, which must therefore outlive the call.
template <typename Reader>
int32_t load(Reader& reader, const std::string& text) {
    std::istringstream in(text);
    return reader.LoadFile(in);
}

// With the default tolerance of 0 the channels must match exactly.
void expectColour(const PixelRGB<float>& got, const PixelRGB<float>& want, float tolerance = 0.0f) {
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
}

// Rows of a 2-point table, red fastest: entry (r, g, b) is (r, g, b) / 10 + offset.
std::string cubeRows(int n, float offset = 0.0f) {
    // Only red gets the offset. The stream prints six significant digits, so an offset of
    // 0.123456789 reaches the reader as 0.123457. The first row without an offset is "0 0 0" and a
    // line break, six characters, which a case below cuts off with substr(6).
    std::ostringstream s;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) s << r * 0.1f + offset << ' ' << g * 0.1f << ' ' << b * 0.1f << '\n';
    return s.str();
}

TEST(LUTCube, StatusOfEachKindOfFile) {
    const std::string rows8 = cubeRows(2);
    struct Case {
        const char* name;
        std::string text;
        int32_t status;
    };
    // Limits are tested from outside: 1 and 257 for a 3-D side, 65537 for a 1-D table. Equal
    // domain ends already count as reversed, as green from 0 to 0 shows. In a row a fourth number
    // is ignored, but a missing third one is an error. A file that stops after a complete line
    // gives ReadFailed, one that stops inside a line gives UnexpectedEnd. The long comment is 252
    // characters with its "#", one too many for the first line.
    const Case cases[] = {
        {"two-point table", "LUT_3D_SIZE 2\n" + rows8, LUTStatus::Ok},
        {"3-D size 1", "LUT_3D_SIZE 1\n0 0 0\n", LUTStatus::SizeOutOfRange},
        {"3-D size 257", "LUT_3D_SIZE 257\n0 0 0\n", LUTStatus::SizeOutOfRange},
        {"1-D size 65537", "LUT_1D_SIZE 65537\n0 0 0\n", LUTStatus::SizeOutOfRange},
        {"size not a number", "LUT_3D_SIZE x\n" + rows8, LUTStatus::SizeOutOfRange},
        {"no size keyword", "TITLE \"t\"\n" + rows8, LUTStatus::SizeOutOfRange},
        {"domain reversed in green", "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 0 1\nLUT_3D_SIZE 2\n" + rows8,
         LUTStatus::DomainReversed},
        {"domain short of a value", "DOMAIN_MIN 0 0\nLUT_3D_SIZE 2\n" + rows8, LUTStatus::ReadFailed},
        {"unknown keyword", "GAMMA 2.2\nLUT_3D_SIZE 2\n" + rows8, LUTStatus::BadKeyword},
        {"repeated keyword", "DOMAIN_MIN 0 0 0\nDOMAIN_MIN 0 0 0\nLUT_3D_SIZE 2\n" + rows8, LUTStatus::BadKeyword},
        {"second size keyword", "LUT_3D_SIZE 2\nLUT_3D_SIZE 2\n" + rows8, LUTStatus::BadKeyword},
        {"1-D shaper before the 3-D table", "LUT_1D_SIZE 2\nLUT_3D_SIZE 2\n0 0 0\n1 1 1\n\n" + rows8, LUTStatus::Ok},
        {"shaper short of its rows", "LUT_1D_SIZE 2\nLUT_3D_SIZE 2\n" + rows8, LUTStatus::BadTableRow},
        {"input range reversed", "LUT_3D_INPUT_RANGE 1 0\nLUT_3D_SIZE 2\n" + rows8, LUTStatus::DomainReversed},
        {"title without quote", "TITLE abc\nLUT_3D_SIZE 2\n" + rows8, LUTStatus::TitleWithoutQuote},
        {"two-number row", "LUT_3D_SIZE 2\n0 0\n" + rows8, LUTStatus::BadTableRow},
        {"four-number row", "LUT_3D_SIZE 2\n0 0 0 9\n" + cubeRows(2).substr(6), LUTStatus::Ok},
        {"too few rows", "LUT_3D_SIZE 2\n0 0 0\n", LUTStatus::BadTableRow},
        {"end before the table", "LUT_3D_SIZE 2\n", LUTStatus::ReadFailed},
        {"end before the table in a comment", "LUT_3D_SIZE 2\n# end", LUTStatus::UnexpectedEnd},
        {"first comment over 251 characters", "#" + std::string(251, 'x') + "\nLUT_3D_SIZE 2\n" + rows8,
         LUTStatus::NoLineSeparator},
        {"blank and comment lines before the table", "LUT_3D_SIZE 2\n \n# rows\n\r\n" + rows8, LUTStatus::Ok},
    };
    for (const Case& c : cases) {
        vexa::LUTCube cube;
        // Keeps the readers' messages out of the test log. GoogleTest allows one stderr capture at
        // a time, so each has to be closed by GetCapturedStderr; an ASSERT in between could return
        // early and leave it open.
        testing::internal::CaptureStderr();
        EXPECT_EQ(load(cube, c.text), c.status) << c.name;
        testing::internal::GetCapturedStderr();
    }

    vexa::LUTCube big;
    std::string rows1D;
    for (int i = 0; i < 65536; ++i) rows1D += "0 0 0\n";
    // 65536 is the largest 1-D size accepted; the table above refuses 65537.
    EXPECT_EQ(load(big, "LUT_1D_SIZE 65536\n" + rows1D), LUTStatus::Ok);
    EXPECT_EQ(big.table1D.size(), 65536u);
    EXPECT_FALSE(big.is3D);
}

TEST(LUTCube, RowsAreCountedBeforeTheTableIsMade) {
    // 256^3 rows would take 200 MB before the second row was found missing.
    vexa::LUTCube cube;
    testing::internal::CaptureStderr();
    // The header promises 256 * 256 * 256 = 16777216 rows and two follow. The reader has to notice
    // this by counting, before it reserves memory.
    EXPECT_EQ(load(cube, "LUT_3D_SIZE 256\n0 0 0\n1 1 1\n"), LUTStatus::BadTableRow);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(cube.failure.find("the file holds 2 of the 16777216 rows of its table"), std::string::npos) << cube.failure;
    EXPECT_TRUE(cube.table3D.empty()) << "no table made";
}

TEST(LUTCube, ReadsTitleDomainAndRowsRedFastest) {
    vexa::LUTCube cube;
    ASSERT_EQ(load(cube, "TITLE \"abc\"\nDOMAIN_MAX 2 2 2\nLUT_3D_SIZE 2\n" + cubeRows(2)), LUTStatus::Ok);
    EXPECT_EQ(cube.title, "abc");
    for (int c = 0; c < 3; ++c) EXPECT_EQ(cube.domainMax[c], 2.0f);
    ASSERT_EQ(cube.table3D.size(), 2u);
    // Row 1 of the file raises red, the first index.
    expectColour(cube.table3D[1][0][0], {0.1f, 0, 0});  // the second row
    // Entry (0, 1, 1) is row 0 + 2 * 1 + 4 * 1 = 6, counted from 0.
    expectColour(cube.table3D[0][1][1], {0, 0.1f, 0.1f});

    // The same file into the flat table the GPU path uploads.
    vexa::LUTCube flat;
    // The flag has to be set before loading, because it decides which of the two tables the reader
    // fills.
    flat.useFlatTable = true;
    ASSERT_EQ(load(flat, "LUT_3D_SIZE 2\n" + cubeRows(2)), LUTStatus::Ok);
    EXPECT_TRUE(flat.table3D.empty());
    ASSERT_EQ(flat.flatTable.size(), 8u);
    // Flat entries keep the order of the file, at r + n * g + n * n * b. Here that is 1 + 2 * 1 +
    // 4 * 0 = 3, and component 1 is green.
    EXPECT_FLOAT_EQ(flat.flatTable[1 + 2 * 1][1], 0.1f);  // (r 1, g 1, b 0)
}

TEST(LUTCube, SaveReloadsWithinSixDigits) {
    vexa::LUTCube cube;
    ASSERT_EQ(load(cube, "TITLE \"look\"\nDOMAIN_MIN 0 -0.5 0\nLUT_3D_SIZE 3\n" + cubeRows(3, 0.123456789f)),
              LUTStatus::Ok);
    std::ostringstream saved;
    ASSERT_EQ(cube.SaveFile(saved), LUTStatus::Ok);
    // Searching backwards from position 0 can only match at the very start, so this tests the
    // prefix. The file never gave DOMAIN_MAX; the saved text spells out the default of 1 1 1.
    EXPECT_EQ(saved.str().rfind("TITLE \"look\"\n# Created by LUTCube\nDOMAIN_MIN 0 -0.5 0\nDOMAIN_MAX 1 1 1\n"
                                "LUT_3D_SIZE 3\n0.123457 0 0\n",
                                0),
              0u)
        << saved.str().substr(0, 120);
    vexa::LUTCube again;
    ASSERT_EQ(load(again, saved.str()), LUTStatus::Ok);
    EXPECT_EQ(again.title, "look");
    EXPECT_EQ(again.domainMin[1], -0.5f);
    // Saving rounds to six digits, so the entries are compared within 1e-6 and not bit for bit.
    for (int r = 0; r < 3; ++r)
        for (int g = 0; g < 3; ++g)
            for (int b = 0; b < 3; ++b) expectColour(again.table3D[r][g][b], cube.table3D[r][g][b], 1e-6f);

    // A 1-D table, and a table read in flat form, save whole too.
    for (bool flat : {false, true}) {
        vexa::LUTCube curve;
        curve.useFlatTable = flat;
        ASSERT_EQ(load(curve, "LUT_1D_SIZE 2\n0 0 0\n1 0.5 0.25\n"), LUTStatus::Ok);
        std::ostringstream out;
        ASSERT_EQ(curve.SaveFile(out), LUTStatus::Ok);
        vexa::LUTCube back;
        ASSERT_EQ(load(back, out.str()), LUTStatus::Ok) << out.str();
        ASSERT_EQ(back.table1D.size(), 2u);
        expectColour(back.table1D[1], {1, 0.5f, 0.25f});
    }
    vexa::LUTCube flat3D;
    flat3D.useFlatTable = true;
    ASSERT_EQ(load(flat3D, "LUT_3D_SIZE 2\n" + cubeRows(2)), LUTStatus::Ok);
    std::ostringstream out3D;
    ASSERT_EQ(flat3D.SaveFile(out3D), LUTStatus::Ok);
    vexa::LUTCube back3D;
    ASSERT_EQ(load(back3D, out3D.str()), LUTStatus::Ok);
    // This is row 1 + 2 * 0 + 4 * 1 = 5 of the file, so the flat table must have been written out
    // in its own order.
    expectColour(back3D.table3D[1][0][1], {0.1f, 0, 0.1f});

    // A domain six digits cannot tell apart is written with the digits it needs.
    vexa::LUTCube narrow;
    // With six digits 1.0000001 would be written as 1, equal to the minimum, and the reload would
    // end in DomainReversed. Both red and green maxima are still distinct from 1 as floats.
    ASSERT_EQ(load(narrow, "DOMAIN_MIN 1 1 1\nDOMAIN_MAX 1.0000001 1.0000002 2\nLUT_3D_SIZE 2\n" + cubeRows(2)),
              LUTStatus::Ok);
    std::ostringstream outNarrow;
    ASSERT_EQ(narrow.SaveFile(outNarrow), LUTStatus::Ok);
    vexa::LUTCube backNarrow;
    EXPECT_EQ(load(backNarrow, outNarrow.str()), LUTStatus::Ok);

    // Nothing is written for a failed load, and a bad stream is reported.
    vexa::LUTCube failed;
    EXPECT_EQ(load(failed, "TITLE abc\n"), LUTStatus::TitleWithoutQuote);
    std::ostringstream none;
    // Saving after a failed load returns the status of that load, so the first cause is not lost.
    EXPECT_EQ(failed.SaveFile(none), LUTStatus::TitleWithoutQuote);
    EXPECT_TRUE(none.str().empty());
    std::ostringstream bad;
    // The badbit stands in for an output that can no longer be written. The cube itself loaded
    // well, so the status comes from the stream.
    bad.setstate(std::ios::badbit);
    EXPECT_EQ(cube.SaveFile(bad), LUTStatus::WriteFailed);
}

// Rows of a 3dl table, blue fastest: entry (r, g, b) is (100 r, 10 g, b).
std::string rows3dl(int n) {
    // The factors 100, 10 and 1 make an entry tell its own position: (2, 1, 0) reads 200 10 0.
    std::ostringstream s;
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b) s << 100 * r << ' ' << 10 * g << ' ' << b << '\n';
    return s.str();
}

TEST(LUT3DL, MeshLineOrSideFromTheRows) {
    vexa::LUT3DL meshed;
    // The three levels of "0 64 128" set the side to 3, and the two header lines before them are
    // passed over.
    ASSERT_EQ(load(meshed, "3DMESH\nMesh 4 12\n0 64 128\n" + rows3dl(3)), LUTStatus::Ok);
    ASSERT_EQ(meshed.table3D.size(), 3u);
    expectColour(meshed.table3D[0][0][1], {0, 0, 1});  // the second row: blue varies fastest
    expectColour(meshed.table3D[2][1][0], {200, 10, 0});
    // The largest value, 200, makes it a 10-bit table.
    EXPECT_EQ(meshed.domainMax[0], 1023.0f);
    EXPECT_EQ(meshed.outputMax, 1023.0f);

    // Without a mesh line the first row would pass for one (N = 3); the row count gives 4.
    vexa::LUT3DL bare;
    // The first row, "0 0 0", has three numbers just like a mesh line. Taken as one, it would
    // leave 63 rows for a table of 27; counted as a row it makes 64 = 4 * 4 * 4.
    ASSERT_EQ(load(bare, rows3dl(4)), LUTStatus::Ok);
    ASSERT_EQ(bare.table3D.size(), 4u);
    expectColour(bare.table3D[0][0][0], {0, 0, 0});
    expectColour(bare.table3D[3][2][1], {300, 20, 1});

    struct Case {
        const char* name;
        std::string text;
        int32_t status;
    };
    // Forty characters of rows hold six whole rows and the first number of a seventh, where 27
    // rows are needed. The mesh of 300 levels follows a short "#" line, since the length limit
    // bites on the first line: the same kind of long line is refused for its size there, but for
    // its length when it opens the file, as with the 65 numbers of 325 characters.
    const Case cases[] = {
        {"table ends early", "0 64 128\n" + rows3dl(3).substr(0, 40), LUTStatus::BadTableRow},
        {"no mesh line", "3DMESH\nMesh 4 12\n", LUTStatus::ReadFailed},
        {"mesh of one level", "0\n0 0 0\n", LUTStatus::SizeOutOfRange},
        {"mesh of 300 levels", [] {
             std::string s = "#\n0";
             for (int i = 1; i < 300; ++i) s += " " + std::to_string(i);
             return s + "\n0 0 0\n";
         }(), LUTStatus::SizeOutOfRange},
        {"mesh line over 251 characters first", [] {
             std::string s;
             for (int i = 0; i < 65; ++i) s += std::to_string(1000 + i) + " ";
             return s + "\n";
         }(), LUTStatus::NoLineSeparator},
    };
    for (const Case& c : cases) {
        vexa::LUT3DL reader;
        testing::internal::CaptureStderr();
        EXPECT_EQ(load(reader, c.text), c.status) << c.name;
        testing::internal::GetCapturedStderr();
    }
}

// Eight hexadecimal digits of a float, least significant byte first.
std::string hexOf(float v) {
    // The bits are copied with memcpy because reading a float through an integer pointer is
    // undefined. For 1.0f they are 3F800000, which comes out as 0000803F.
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    char out[9];
    // Each call writes two digits and a terminator, and the next call overwrites that terminator.
    // The last one falls in out[8], which is why the array has nine places.
    for (int byte = 0; byte < 4; ++byte) std::snprintf(out + 2 * byte, 3, "%02X", (bits >> (8 * byte)) & 0xFF);
    return out;
}

// Entry (r, g, b) is (r, g / 2, b / 4), red fastest, without any separators. An entry takes 3 * 8
// = 24 digits, so side 2 gives 8 * 24 = 192.
std::string lookData(int n) {
    std::string s;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) s += hexOf(float(r)) + hexOf(0.5f * float(g)) + hexOf(0.25f * float(b));
    return s;
}

TEST(LUTLook, DecodesEntriesInOneLineOrMany) {
    vexa::LUTLook look;
    std::string digits = "0000803F0000003F00000000";
    size_t at = 0;
    // ParseTableRow moves the position past the 24 digits it used, so repeated calls can walk
    // through a long string.
    expectColour(look.ParseTableRow(digits, at), {1.0f, 0.5f, 0.0f});
    EXPECT_EQ(at, 24u);
    std::string lower = "0000803f0000003f00000000";
    at = 0;
    // Only upper-case hexadecimal digits are decoded; the same number in lower case must not come
    // out as 1.
    EXPECT_NE(look.ParseTableRow(lower, at).r, 1.0f);

    const std::string data = lookData(2);
    ASSERT_EQ(data.size(), 192u);
    vexa::LUTLook oneLine;
    ASSERT_EQ(load(oneLine, "<?xml?>\n<look><LUT><size>\"2\"</size><data>\"" + data + "\"</data></LUT></look>\n"),
              LUTStatus::Ok);
    expectColour(oneLine.table3D[1][0][1], {1, 0, 0.25f});

    std::string wrapped = "<look>\n  <LUT>\n    <size>\"2\"</size>\n    <data>\"\n";
    // Forty-eight digits are two entries, so 192 digits fill four lines. The tabs and CR LF pairs
    // between them must be skipped without upsetting the count of digits.
    for (size_t i = 0; i < data.size(); i += 48) wrapped += "\t\t" + data.substr(i, 48) + "\r\n";
    vexa::LUTLook many;
    ASSERT_EQ(load(many, wrapped + "\t\"</data>\n  </LUT>\n</look>\n"), LUTStatus::Ok);
    expectColour(many.table3D[0][1][1], {0, 0.5f, 0.25f});

    struct Case {
        const char* name;
        std::string text;
        int32_t status;
    };
    // In the first case the cut removes the final CR LF and two digits, leaving 190 of 192. Sizes
    // are judged before the data: 300 with two digits is SizeOutOfRange, while 256 is a legal side
    // and fails only because its rows are missing. The size with fourteen digits must be refused
    // too, not wrapped round into a small number. Without the LUT marker, the status depends on
    // whether the last line is finished.
    const Case cases[] = {
        {"a digit missing", wrapped.substr(0, wrapped.size() - 4) + "\r\n\t\"</data>\n", LUTStatus::BadTableRow},
        {"no LUT marker", "<look>\n<size>2</size>\n", LUTStatus::ReadFailed},
        {"no LUT marker, no last separator", "<look>\n<size>2</size>", LUTStatus::UnexpectedEnd},
        {"data never closed", "<LUT><size>2</size>\n<data>\n" + data + "\n", LUTStatus::ReadFailed},
        {"size 0", "<LUT><size>0</size><data></data>\n", LUTStatus::SizeOutOfRange},
        {"size 300 with a little data", "<LUT><size>300</size><data>00</data>\n", LUTStatus::SizeOutOfRange},
        {"size negative", "<LUT><size>-2</size><data></data>\n", LUTStatus::SizeOutOfRange},
        {"size 99999999999999", "<LUT><size>99999999999999</size>\n", LUTStatus::SizeOutOfRange},
        {"size 256 with a little data: no table sized", "<LUT><size>256</size><data>" + data + "</data>\n",
         LUTStatus::BadTableRow},
        {"size 3, data for 2", "<LUT><size>3</size><data>" + data + "</data>\n", LUTStatus::BadTableRow},
    };
    for (const Case& c : cases) {
        vexa::LUTLook reader;
        EXPECT_EQ(load(reader, c.text), c.status) << c.name;
    }
}

std::string cspBlocks(const char* red, const char* green, const char* blue) {
    // A block has three lines: the number of points, their inputs and their outputs. Only the
    // inputs differ between the callers; the outputs are fixed at 0 and 1.
    auto block = [](const char* range) { return std::string("2\n") + range + "\n0.0 1.0\n"; };
    return "CSPLUTV100\n3D\n\n" + block(red) + block(green) + block(blue) + "\n";
}

TEST(LUTCSP, RangesSizeAndRows) {
    vexa::LUTCSP csp;
    // The largest input of each block becomes domainMax for its channel, so three blocks from 0 to
    // 1 give 1 for each of them.
    ASSERT_EQ(load(csp, cspBlocks("0.0 1.0", "0.0 1.0", "0.0 1.0") + "17 17 17\n" + cubeRows(17)), LUTStatus::Ok);
    ASSERT_EQ(csp.table3D.size(), 17u);
    expectColour(csp.table3D[0][0][0], {0, 0, 0});
    expectColour(csp.table3D[1][0][0], {0.1f, 0, 0});  // the row after (0, 0, 0)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(csp.domainMax[c], 1.0f);

    // A size line beginning with "2" after the third block is the size line.
    vexa::LUTCSP two;
    ASSERT_EQ(load(two, cspBlocks("0.0 1.0", "0.0 1.0", "0.0 1.0") + "2 2 2\n" + cubeRows(2)), LUTStatus::Ok);
    EXPECT_EQ(two.table3D.size(), 2u);

    // A block for red only leaves green and blue at their default range.
    vexa::LUTCSP redOnly;
    // After the single block for red comes "3 3 3". The reader must see three numbers as the size
    // line and not as the point count of a green block.
    ASSERT_EQ(load(redOnly, "CSPLUTV100\n2\n0.0 2.0\n0 1\n3 3 3\n" + cubeRows(3)), LUTStatus::Ok);
    EXPECT_EQ(redOnly.domainMax[0], 2.0f);
    EXPECT_EQ(redOnly.domainMax[1], 4095.0f);
    EXPECT_EQ(redOnly.domainMax[2], 4095.0f);

    struct Case {
        const char* name;
        std::string text;
        int32_t status;
    };
    // The green range from 1 to 1 has no width, so scaling by it would divide by zero; it is
    // reported as DomainReversed. The block announcing 11 points stops after two, in the middle of
    // a line. A single number is also accepted as the size line, as the last cases use it.
    const Case cases[] = {
        {"no blocks, a size line", "CSPLUTV100\n3D\n2 2 2\n", LUTStatus::ReadFailed},
        {"pre-table short of its points", "CSPLUTV100\n3D\n11\n0 0.1", LUTStatus::UnexpectedEnd},
        {"range that divides by zero", cspBlocks("0.0 1.0", "1.0 1.0", "0.0 1.0") + "2\n" + cubeRows(2),
         LUTStatus::DomainReversed},
        {"size 1", cspBlocks("0 1", "0 1", "0 1") + "1\n0 0 0\n", LUTStatus::SizeOutOfRange},
        {"size 1000", cspBlocks("0 1", "0 1", "0 1") + "1000\n0 0 0\n", LUTStatus::SizeOutOfRange},
        {"size negative", cspBlocks("0 1", "0 1", "0 1") + "-3\n0 0 0\n", LUTStatus::SizeOutOfRange},
        {"too few rows", cspBlocks("0 1", "0 1", "0 1") + "2\n0 0 0\n", LUTStatus::BadTableRow},
    };
    for (const Case& c : cases) {
        vexa::LUTCSP reader;
        EXPECT_EQ(load(reader, c.text), c.status) << c.name;
    }
}

TEST(LUTFiles, ReaderByExtensionAndMapperByTableKind) {
    // The case of the extension does not matter, but there has to be one: "/a/cube" only ends in
    // the right letters and gets no reader.
    EXPECT_NE(dynamic_cast<vexa::LUTCube*>(vexa::CreateLUTReader("/a/b.CUBE").get()), nullptr);
    EXPECT_NE(dynamic_cast<vexa::LUT3DL*>(vexa::CreateLUTReader("b.3dl").get()), nullptr);
    EXPECT_NE(dynamic_cast<vexa::LUTLook*>(vexa::CreateLUTReader("b.Look").get()), nullptr);
    EXPECT_NE(dynamic_cast<vexa::LUTCSP*>(vexa::CreateLUTReader("b.csp").get()), nullptr);
    EXPECT_EQ(vexa::CreateLUTReader("/a/cube"), nullptr);
    EXPECT_EQ(vexa::CreateLUTReader("b.png"), nullptr);

    vxtest::TempDir dir;
    auto write = [&](const std::string& name, const std::string& text) {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before its path is handed on.
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    };
    // The kind of table decides the mapper: a 1-D file gives the linear one with its number of
    // points, a 3-D file the tetrahedral one with its side. The casts yield null for the wrong
    // kind, which the ASSERT lines catch before the pointer is used.
    auto curve = std::dynamic_pointer_cast<vexa::LinearLUTMapper>(
        vexa::CreateLUTMapper(write("c.cube", "LUT_1D_SIZE 3\n0 0 0\n0.5 0.5 0.5\n1 1 1\n")));
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->size, 3);
    auto grid = std::dynamic_pointer_cast<vexa::TetrahedralLUTMapper>(
        vexa::CreateLUTMapper(write("g.cube", "LUT_3D_SIZE 2\n" + cubeRows(2))));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->size, 2);
    // A bad row, a missing file and an unknown extension all end in a null pointer. The text in
    // g.txt is a valid cube table, so the extension alone rules it out.
    EXPECT_EQ(vexa::CreateLUTMapper(write("bad.cube", "LUT_3D_SIZE 2\n0 0\n")), nullptr);
    EXPECT_EQ(vexa::CreateLUTMapper((dir / "missing.cube").string()), nullptr);
    EXPECT_EQ(vexa::CreateLUTMapper(write("g.txt", "LUT_3D_SIZE 2\n" + cubeRows(2))), nullptr);
}

TEST(LUTFiles, SampleTables) {
    if (vxtest::testDataRoot().empty()) GTEST_SKIP() << "no sample data";
    struct Case {
        const char* file;
        int32_t status;
        size_t side;  // 0: not checked
    };
    const Case cases[] = {
        {"luts/kdenlive/CINEMATIC.cube", LUTStatus::Ok, 16},
        {"luts/kdenlive/BLUE_TINT.cube", LUTStatus::Ok, 33},
        {"luts/kdenlive/GREEN_TINT.cube", LUTStatus::Ok, 0},
        {"luts/kdenlive/TEAL_ORANGE.cube", LUTStatus::Ok, 0},
        {"luts/opencolorio/iridas_3d.cube", LUTStatus::Ok, 2},
        {"luts/opencolorio/iridas_1d.cube", LUTStatus::Ok, 0},
        {"luts/colour-science/iridas_cube__ACES_Proxy_10_to_ACES.cube", LUTStatus::Ok, 0},
        {"luts/colour-science/iridas_cube__Colour_Correct.cube", LUTStatus::Ok, 0},
        {"luts/opencolorio/resolve_1d3d.cube", LUTStatus::Ok, 3},
        {"luts/colour-science/resolve_cube__LogC_Video.cube", LUTStatus::Ok, 4},
        {"luts/colour-science/resolve_cube__Three_Dimensional_Table_With_Shaper.cube", LUTStatus::Ok, 3},
        {"luts/opencolorio/crosstalk.3dl", LUTStatus::Ok, 17},
        {"luts/opencolorio/discreet-3d-lut.3dl", LUTStatus::Ok, 17},
        {"luts/opencolorio/lustre_33x33x33.3dl", LUTStatus::Ok, 33},
        {"luts/opencolorio/error_truncated_file.3dl", LUTStatus::BadTableRow, 0},
        {"luts/opencolorio/lut3d_arbitrary.csp", LUTStatus::Ok, 2},
        {"luts/opencolorio/lut3d_red-only.csp", LUTStatus::Ok, 2},
        {"luts/colour-science/cinespace__Explicit_Domain.csp", LUTStatus::Ok, 4},
        {"luts/colour-science/cinespace__Ragged_Domain.csp", LUTStatus::Ok, 0},
        {"luts/colour-science/cinespace__Three_Dimensional_Table_With_Shaper.csp", LUTStatus::Ok, 3},
        {"luts/colour-science/cinespace__Uncommon_3x1D_With_Pre_Lut.csp", LUTStatus::Ok, 0},
    };
    for (const Case& c : cases) {
        const auto path = vxtest::testDataFile(c.file);
        // A file that is absent is passed over without a failure, so a partial set of samples
        // still runs.
        if (path.empty()) continue;
        auto reader = vexa::CreateLUTReader(path.string());
        ASSERT_TRUE(reader) << c.file;
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(reader->LoadFile(in), c.status) << c.file;
        if (c.side) {
            // The outer dimension of table3D is the side of the cube; for a file that holds only a
            // curve the side is left at 0 and not compared.
            EXPECT_EQ(reader->table3D.size(), c.side) << c.file;
        }
    }
    // The lustre table begins with its first row, which must not be taken for a mesh line.
    const auto lustre = vxtest::testDataFile("luts/opencolorio/lustre_33x33x33.3dl");
    if (!lustre.empty()) {
        vexa::LUT3DL reader;
        std::ifstream in(lustre, std::ios::binary);
        ASSERT_EQ(reader.LoadFile(in), LUTStatus::Ok);
        // If the first row were lost as a mesh line, the entry at [0][0][0] would be the second
        // row, 0 30 71.
        expectColour(reader.table3D[0][0][0], {2, 4, 4});
        expectColour(reader.table3D[0][0][1], {0, 30, 71});
        EXPECT_GT(reader.table3D[32][32][32].r, 3000.0f);
    }
}

}  // namespace

namespace {

// The sRGB curve: a straight line near black and a power above it. An input of 0.5 gives about
// 0.735.
float srgbEncode(float x) { return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f; }

// An identity 3-D table of side n over 0..top, red fastest.
std::string identityRows(int n, float top = 1.0f) {
    // Needs n of at least 2, since the index is divided by n - 1. With n = 3 and top = 2 the
    // levels are 0, 1 and 2.
    std::ostringstream s;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                s << top * float(r) / float(n - 1) << ' ' << top * float(g) / float(n - 1) << ' ' << top * float(b) / float(n - 1) << '\n';
    return s.str();
}

// The sRGB transfer as a cube file's 1-D shaper over 0..1 and as csp pre-tables, each with an
// identity 3-D table behind it.
std::string srgbCube(int points) {
    // The order matters: both size lines come first, then the rows of the 1-D table, then the
    // eight rows of the 3-D one. An identity of side 2 adds nothing to the curve, so the
    // transform's result is the shaper's alone.
    std::ostringstream s;
    s << "TITLE \"sRGB transfer\"\nLUT_1D_SIZE " << points << "\nLUT_1D_INPUT_RANGE 0 1\nLUT_3D_SIZE 2\n";
    for (int i = 0; i < points; ++i) {
        const float v = srgbEncode(float(i) / float(points - 1));
        s << v << ' ' << v << ' ' << v << '\n';
    }
    return s.str() + identityRows(2);
}

std::string srgbCsp(int points) {
    std::ostringstream s;
    // The metadata line contains numbers as well, and the reader has to pass over it before the
    // first pre-table.
    s << "CSPLUTV100\n3D\n\nBEGIN METADATA\nsRGB transfer 2 2\nEND METADATA\n\n";
    // Each channel gets a point count, a line of evenly spaced inputs and a line of encoded
    // outputs. The conditional puts a space between values and a line break after the last.
    for (int c = 0; c < 3; ++c) {
        s << points << '\n';
        for (int i = 0; i < points; ++i) s << float(i) / float(points - 1) << (i + 1 < points ? ' ' : '\n');
        for (int i = 0; i < points; ++i) s << srgbEncode(float(i) / float(points - 1)) << (i + 1 < points ? ' ' : '\n');
    }
    return s.str() + "\n2 2 2\n" + identityRows(2);
}

// A 3dl identity of side 2 in `top` units, blue fastest.
std::string identity3dl(int top) {
    std::ostringstream s;
    // The mesh line stays the same whatever top is, so the depth has to be found from the values
    // in the rows.
    s << "0 1023\n";
    for (int r = 0; r < 2; ++r)
        for (int g = 0; g < 2; ++g)
            for (int b = 0; b < 2; ++b) s << r * top << ' ' << g * top << ' ' << b * top << '\n';
    return s.str();
}

TEST(LUTTransform, EveryFlavourLoadsOrSaysWhy) {
    vxtest::TempDir dir;
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    };
    struct Case {
        const char* name;
        std::string text;
        bool loads;
        PixelRGB<float> in, out;  // checked when it loads
    };
    // In curve.cube the points 0, 1, 2 map to 0, 0.5, 2, so 1.5 lies midway between 0.5 and 2 and
    // gives 1.25. In shaper.cube red 1.0 is half-way through -1..3, the shaper turns it into 1.0,
    // and that is half-way through the 3-D range 0..2, giving 0.5. The 3dl tables come out in 0..1
    // at any of the three depths. short.cube has 8 rows where 27 are due, falling.csp has inputs
    // that go down, and table.txt fails by its extension.
    const Case cases[] = {
        {"plain.cube", "LUT_3D_SIZE 3\n" + identityRows(3), true, {0.3f, 0.6f, 0.9f}, {0.3f, 0.6f, 0.9f}},
        // The domain is the table's input range: 1.0 sits half-way up a table over 0..2.
        {"domain.cube", "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\nLUT_3D_SIZE 3\n" + identityRows(3, 2.0f), true,
         {1.0f, 0.5f, 1.5f}, {1.0f, 0.5f, 1.5f}},
        {"range.cube", "LUT_3D_INPUT_RANGE 0 4\nLUT_3D_SIZE 2\n" + identityRows(2, 4.0f), true, {2.0f, 1.0f, 3.0f},
         {2.0f, 1.0f, 3.0f}},
        {"curve.cube", "LUT_1D_SIZE 3\nLUT_1D_INPUT_RANGE 0 2\n0 0 0\n0.5 0.5 0.5\n2 2 2\n", true, {1.0f, 1.5f, 0.5f},
         {0.5f, 1.25f, 0.25f}},
        {"shaper.cube", "LUT_1D_SIZE 2\nLUT_1D_INPUT_RANGE -1 3\nLUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0 2\n0 0 0\n2 2 2\n" +
                            identityRows(2), true, {1.0f, 0.0f, 3.0f}, {0.5f, 0.25f, 1.0f}},
        {"pre.csp", "CSPLUTV100\n3D\n\n3\n0 1 2\n0 0.25 1\n2\n0 1\n0 1\n2\n0 1\n0 1\n\n2 2 2\n" + identityRows(2), true,
         {1.0f, 0.5f, 0.25f}, {0.25f, 0.5f, 0.25f}},
        {"curve.csp", "CSPLUTV100\n1D\n2\n0 1\n0 1\n2\n0 1\n0 1\n2\n0 1\n0 1\n3\n0 0 0\n0.2 0.3 0.4\n1 1 1\n", true,
         {0.5f, 0.5f, 0.5f}, {0.2f, 0.3f, 0.4f}},
        {"ten.3dl", identity3dl(1023), true, {0.5f, 0.25f, 1.0f}, {0.5f, 0.25f, 1.0f}},
        {"twelve.3dl", identity3dl(4095), true, {0.5f, 0.25f, 1.0f}, {0.5f, 0.25f, 1.0f}},
        {"sixteen.3dl", identity3dl(65535), true, {0.5f, 0.25f, 1.0f}, {0.5f, 0.25f, 1.0f}},
        {"short.cube", "LUT_3D_SIZE 3\n" + identityRows(2), false, {}, {}},
        {"keyword.cube", "GAMMA 2.2\nLUT_3D_SIZE 2\n" + identityRows(2), false, {}, {}},
        {"falling.csp", "CSPLUTV100\n3D\n2\n1 0\n0 1\n2\n0 1\n0 1\n2\n0 1\n0 1\n2 2 2\n" + identityRows(2), false, {}, {}},
        {"short.3dl", identity3dl(4095).substr(0, 30), false, {}, {}},
        {"table.txt", "LUT_3D_SIZE 2\n" + identityRows(2), false, {}, {}},
    };
    for (const Case& c : cases) {
        // The message is a fresh string for each case, so text from an earlier failure cannot
        // satisfy or spoil the checks. A transform goes with an empty message, a null pointer with
        // a filled one.
        std::string why;
        const auto t = vexa::CreateLUTTransform(write(c.name, c.text), why);
        EXPECT_EQ(bool(t), c.loads) << c.name << ": " << why;
        if (t) {
            EXPECT_TRUE(why.empty()) << c.name;
            expectColour(t->map(c.in), c.out, 1e-4f);
        } else {
            EXPECT_FALSE(why.empty()) << c.name;
        }
    }
    std::string why;
    EXPECT_FALSE(vexa::CreateLUTTransform((dir / "missing.cube").string(), why));
    // The wording itself is checked here, so changing the message means changing this line.
    EXPECT_EQ(why, "the file cannot be opened");
}

TEST(LUTTransform, SRgbTransferAsCubeAndCspFollowsTheFormula) {
    vxtest::TempDir dir;
    std::string why;
    std::ofstream(dir / "srgb.cube", std::ios::binary) << srgbCube(1024);
    std::ofstream(dir / "srgb.csp", std::ios::binary) << srgbCsp(1024);
    const auto cube = vexa::CreateLUTTransform((dir / "srgb.cube").string(), why);
    ASSERT_TRUE(cube) << why;
    const auto csp = vexa::CreateLUTTransform((dir / "srgb.csp").string(), why);
    ASSERT_TRUE(csp) << why;
    float worst = 0.0f;
    for (int i = 0; i <= 200; ++i) {
        const float x = float(i) / 200.0f, want = srgbEncode(x);
        for (const auto& t : {cube, csp}) {
            // The channels get different inputs, so a transform that used one channel's curve
            // position for another would be caught.
            const PixelRGB<float> v = t->map({x, x * 0.5f, x * 0.25f});
            worst = std::max({worst, std::fabs(v.r - want), std::fabs(v.g - srgbEncode(x * 0.5f)),
                              std::fabs(v.b - srgbEncode(x * 0.25f))});
        }
    }
    EXPECT_LT(worst, 0.01f);
}

TEST(LUTTransform, AOneDimensionalRangeAboveAThreeDimensionalTableIsItsDomain) {
    // As colour tools write a table for a domain of 0..2: the 1-D range line, no 1-D table.
    const auto curve = [](float x) { return (x / 2.0f) * (x / 2.0f); };
    // Seventeen points over 0..2 are 0.125 apart. Half a step squared over four is 0.0625 * 0.0625
    // / 4, about 0.00098, which fits under the limit of 0.002.
    const int n = 17;
    std::ostringstream text;
    text << "TITLE \"made over 0..2\"\nLUT_1D_INPUT_RANGE 0 2\nLUT_3D_SIZE " << n << "\n";
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const auto at = [&](int i) { return 2.0f * float(i) / float(n - 1); };
                // Blue is written upside down, so it cannot be confused with red or green.
                text << curve(at(r)) << ' ' << curve(at(g)) << ' ' << 1.0f - curve(at(b)) << '\n';
            }
    vxtest::TempDir dir;
    std::ofstream(dir / "range1d.cube", std::ios::binary) << text.str();
    std::string why;
    const auto t = vexa::CreateLUTTransform((dir / "range1d.cube").string(), why);
    ASSERT_TRUE(t) << why;
    // Within the table's own sampling error of the curve: half a step squared over four.
    float worst = 0.0f;
    for (int i = 0; i <= 40; ++i) {
        // Green falls while red rises and blue moves at half speed, which leads the samples
        // through many cells off the grey diagonal. If the range line were ignored, an input of 1
        // would hit the top of the table and give 1 instead of 0.25.
        const float x = 2.0f * float(i) / 40.0f, y = 2.0f - x, z = 0.5f * x;
        const PixelRGB<float> v = t->map({x, y, z});
        worst = std::max({worst, std::fabs(v.r - curve(x)), std::fabs(v.g - curve(y)), std::fabs(v.b - (1.0f - curve(z)))});
    }
    EXPECT_LT(worst, 0.002f);
}

TEST(LUTTransform, SharedTablesLoadOrSayWhy) {
    if (vxtest::testDataRoot().empty()) GTEST_SKIP() << "no sample data";
    const auto root = vxtest::testDataFile("luts");
    if (root.empty()) GTEST_SKIP() << "no tables";
    int tables = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // Any regular file in the tree other than .md is taken for a table, so a stray file of
        // another kind would fail the test.
        if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
        ++tables;
        std::string why;
        const auto t = vexa::CreateLUTTransform(entry.path().string(), why);
        // The file name is the only mark of a broken table: those starting with "error_" must be
        // refused and the rest must load.
        const bool broken = entry.path().filename().string().rfind("error_", 0) == 0;
        EXPECT_EQ(bool(t), !broken) << entry.path() << ": " << why;
        if (!t) {
            EXPECT_FALSE(why.empty()) << entry.path();
            // Has to come before the colour checks, because t is null here.
            continue;
        }
        // Inside the unit cube every table gives finite colours.
        for (float x : {0.0f, 0.2f, 0.5f, 0.8f, 1.0f}) {
            const PixelRGB<float> v = t->map({x, 1.0f - x, x * x});
            EXPECT_TRUE(std::isfinite(v.r) && std::isfinite(v.g) && std::isfinite(v.b)) << entry.path();
        }
    }
    // Without this an empty directory would pass with nothing tested.
    EXPECT_GT(tables, 0);
}

}  // namespace
