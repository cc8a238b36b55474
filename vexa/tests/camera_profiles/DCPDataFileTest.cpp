/*
 * Checks the chunked profile file and the compressed cache that one save call writes beside it.
 * Whole records go through save and load, while hand-built byte buffers from header and
 * appendChunk probe the reader's limits. Console output is part of what is tested, so several
 * tests hold a ConsoleCapture while they load. Each test that writes does so in its own temporary
 * folder.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "support/TestData.h"
#include "vexa/imaging/ZazeCout.h"
#include "vexa/camera_profiles/DCPData.h"
#include "vexa/camera_profiles/CamerasProfiles.h"
#include "vexa/utils/Hash/FHash.h"

namespace fs = std::filesystem;
using vexa::DCPData;

namespace {

// A file that cannot be opened yields an empty vector, not an error.
std::vector<uint8_t> readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeAll(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Captures what the muted console stream would print.
class ConsoleCapture {
public:
    // Unmutes the project's stream and redirects std::cout, whose previous buffer is kept for the
    // destructor.
    ConsoleCapture() {
        zaze::cout.muted = false;
        old_ = std::cout.rdbuf(text_.rdbuf());
    }
    ~ConsoleCapture() {
        // The old buffer has to go back before text_ is destroyed, or std::cout would keep writing
        // through a dangling pointer. The stream ends up muted whatever its state was before, so
        // captures must not be nested.
        std::cout.rdbuf(old_);
        zaze::cout.muted = true;
    }
    std::string text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* old_;
};

// Four signature bytes followed by a little-endian 32-bit 1. Chunks start at offset 8.
std::vector<uint8_t> header() { return {0x50, 0x43, 0x44, 0x51, 1, 0, 0, 0}; }

// A chunk is a 32-bit end offset, an id byte and the payload. The offset counts from the start of
// the file, not from the chunk: a 3-byte payload right after the header gives 8 + 5 + 3 = 16.
// Chunks must therefore be appended in file order to the buffer that already holds the header.
void appendChunk(std::vector<uint8_t>& b, uint8_t id, const std::vector<uint8_t>& payload) {
    const uint32_t end = uint32_t(b.size() + 5 + payload.size());
    const auto* e = reinterpret_cast<const uint8_t*>(&end);
    b.insert(b.end(), e, e + 4);
    b.push_back(id);
    b.insert(b.end(), payload.begin(), payload.end());
}

TEST(DCPDataFile, RoundTripKeepsEveryField) {
    VX_REQUIRE_TESTDATA(path, "dcp/OLYMPUS E-M1MarkII.dcp");
    DCPData::profile_t original;
    ASSERT_TRUE(original.load(path.string()));
    original.hueSatMapEncode = DCPData::profile_t::getDefaultGamma();  // an encoded map's curves travel too
    original.hueSatMapDecode = DCPData::profile_t::getDefaultToneCurve(0.0f);
    vxtest::TempDir dir;
    const fs::path plain = dir / "OLYMPUS E-M1MarkII.qdcp";
    ConsoleCapture console;
    ASSERT_TRUE(original.save(plain.string()));
    const fs::path cache = dir / DCPData::profile_t::cacheFileName("OLYMPUS E-M1MarkII");
    ASSERT_TRUE(fs::exists(cache));
    // The cache name is built from a hash of the camera name in lower case with its space removed;
    // the hyphen stays.
    std::string canonical = "olympuse-m1markii";
    EXPECT_EQ(cache.filename().string(), std::to_string(FHash::GetHash(canonical)) + ".vxqcp");

    // Both forms must give back the same record, so the loader has to recognise the compressed
    // cache by itself.
    for (const fs::path& file : {plain, cache}) {
        DCPData::profile_t back;
        ASSERT_TRUE(back.load(file.string())) << file;
        EXPECT_EQ(back.temperature1, original.temperature1);
        EXPECT_EQ(back.temperature2, original.temperature2);
        EXPECT_EQ(back.colorMatrix1, original.colorMatrix1);
        EXPECT_EQ(back.colorMatrix2, original.colorMatrix2);
        EXPECT_EQ(back.forwardMatrix1, original.forwardMatrix1);
        EXPECT_EQ(back.forwardMatrix2, original.forwardMatrix2);
        EXPECT_EQ(back.reductionMatrix1, original.reductionMatrix1);
        EXPECT_EQ(back.hasColorMatrix2, original.hasColorMatrix2);
        EXPECT_EQ(back.baselineExposureOffset, original.baselineExposureOffset);
        // Stops here if a map is absent, since the next lines dereference them.
        ASSERT_TRUE(back.hueSatMap1 && back.lookTable);
        EXPECT_EQ(*back.hueSatMap1, *original.hueSatMap1);
        EXPECT_EQ(*back.hueSatMap2, *original.hueSatMap2);
        EXPECT_EQ(*back.lookTable, *original.lookTable);
        ASSERT_TRUE(back.hueSatMapEncode && back.hueSatMapDecode);
        ASSERT_EQ(back.hueSatMapEncode->samples.size(), 16384u);
        // A step of 511 samples 33 places across the table, from 0 to 16352. The curves may differ
        // by 1e-5, whereas the matrices and maps above must match exactly.
        for (size_t i = 0; i < 16384; i += 511)
            EXPECT_NEAR(back.hueSatMapDecode->samples[i], original.hueSatMapDecode->samples[i], 1e-5f);
        EXPECT_FALSE(back.fromDCP);
        // The tone curve is not among the saved chunks, so load has to rebuild it from the
        // baseline exposure offset that was read back.
        EXPECT_EQ(back.toneCurve->samples, DCPData::profile_t::getDrevonToneCurve(back.baselineExposureOffset)->samples);
        EXPECT_EQ(back.gammaCurve->samples, DCPData::profile_t::getDefaultGamma()->samples);
    }
    EXPECT_EQ(console.text().find("Unknown chunk"), std::string::npos);
    EXPECT_NE(console.text().find("HUE_SAT_MAP1\n"), std::string::npos);
    EXPECT_EQ(console.text().find("TONE_CURVE\n"), std::string::npos);  // omitted by default
}

TEST(DCPDataFile, HeaderOnlyAndUnknownChunks) {
    vxtest::TempDir dir;
    const fs::path p = dir / "a.qdcp";
    writeAll(p, header());
    DCPData::profile_t r;
    ASSERT_TRUE(r.load(p.string()));
    // With no chunks at all the record still ends up usable: a temperature of 5000 and both curves
    // present.
    EXPECT_EQ(r.temperature1, 5000.0);
    EXPECT_TRUE(r.toneCurve && r.gammaCurve);

    struct Case {
        uint8_t id;
        std::vector<uint8_t> payload;
        bool message;
    };
    // Ids 0 and 20 pass silently when empty and are reported once they carry bytes. Id 18 is
    // reported here with a two-byte payload.
    const Case cases[] = {{0, {}, false}, {20, {}, false}, {0, {1, 2, 3}, true}, {20, {9}, true}, {18, {1, 7}, true}};
    for (const Case& c : cases) {
        std::vector<uint8_t> b = header();
        appendChunk(b, c.id, c.payload);
        appendChunk(b, 10, {0, 0, 0, 0, 0, 0x88, 0xb3, 0x40});  // temperature1 = 5000
        writeAll(p, b);
        ConsoleCapture console;
        DCPData::profile_t q;
        // Zero differs from the default of 5000, so the value checked below can come only from the
        // chunk.
        q.temperature1 = 0;
        ASSERT_TRUE(q.load(p.string())) << int(c.id);
        EXPECT_EQ(q.temperature1, 5000.0) << int(c.id);  // the reader goes on after the chunk
        EXPECT_EQ(console.text().find("DCPData file: Unknown chunk: " + std::to_string(c.id) + "\n") != std::string::npos,
                  c.message)
            << int(c.id);
    }
}

TEST(DCPDataFile, DamagedFilesFailAndChangeNothing) {
    vxtest::TempDir dir;
    const fs::path p = dir / "b.qdcp";
    std::vector<uint8_t> bad = {'X', 'X', 'X', 'X', 1, 0, 0, 0};
    writeAll(p, bad);
    {
        ConsoleCapture console;
        DCPData::profile_t r;
        // A marker value: finding it again after the failed load shows that the record was not
        // reset or partly filled.
        r.temperature1 = 1234;
        EXPECT_FALSE(r.load(p.string()));
        EXPECT_EQ(r.temperature1, 1234);
        EXPECT_EQ(console.text(), "Unknown DCPData file '" + p.string() + "'\n");
    }
    // Chunk ends before its own header, beyond the data, and a map claiming more than it holds.
    std::vector<std::vector<uint8_t>> files;
    {
        std::vector<uint8_t> b = header();
        // The end offset 2 lies before the chunk's own start at 8; even an empty chunk there would
        // end at 13.
        b.insert(b.end(), {2, 0, 0, 0, 10});
        files.push_back(b);
    }
    {
        std::vector<uint8_t> b = header();
        // The end offset is 65535 in a file of 15 bytes.
        b.insert(b.end(), {0xff, 0xff, 0, 0, 10, 1, 2});
        files.push_back(b);
    }
    {
        std::vector<uint8_t> b = header();
        // After a leading 1 come the 32-bit numbers 65535, 255 and 255. Their product is
        // 4261413375 entries, yet the payload stops right there, so the size has to be checked
        // before anything is allocated or read.
        appendChunk(b, 3, {1, 0xff, 0xff, 0, 0, 0xff, 0, 0, 0, 0xff, 0, 0, 0});
        files.push_back(b);
    }
    {
        std::vector<uint8_t> b = header();
        // The dimensions are the whole payload; no elements follow them.
        appendChunk(b, 12, {5, 0, 0, 0, 5, 0, 0, 0});  // a 5 x 5 matrix
        files.push_back(b);
    }
    for (const auto& b : files) {
        writeAll(p, b);
        DCPData::profile_t r;
        r.temperature1 = 1234;
        EXPECT_FALSE(r.load(p.string()));
        EXPECT_EQ(r.temperature1, 1234);
    }
    EXPECT_FALSE(DCPData::profile_t().load((dir / "missing.qdcp").string()));
}

TEST(DCPDataFile, CompressedCacheTheDecoderRejectsFailsTheLoad) {
    DCPData::profile_t r;
    vxtest::TempDir dir;
    const fs::path plain = dir / "Canon EOS 5D.qdcp";
    // A default-constructed record can be saved without loading anything first.
    ASSERT_TRUE(r.save(plain.string()));
    const fs::path cache = dir / DCPData::profile_t::cacheFileName("Canon EOS 5D");
    ASSERT_TRUE(fs::exists(cache));
    std::vector<uint8_t> b = readAll(cache);
    // Half the bytes keeps the beginning of the compressed data intact and cuts off its end.
    b.resize(b.size() / 2);
    writeAll(cache, b);
    EXPECT_FALSE(DCPData::profile_t().load(cache.string()));
    // Read as a little-endian 32-bit number, the first four bytes are 2147483647, with three bytes
    // behind them.
    const uint8_t huge[] = {0xff, 0xff, 0xff, 0x7f, 1, 2, 3};
    writeAll(cache, {huge, huge + sizeof huge});
    EXPECT_FALSE(DCPData::profile_t().load(cache.string()));
}

TEST(DCPDataFile, SaveReportsAFileItCouldNotWrite) {
    vxtest::TempDir dir;
    // Save does not create missing parent folders.
    EXPECT_FALSE(DCPData::profile_t().save((dir / "no" / "such" / "x.qdcp").string()));
    // The plain file can be written but its cache name is taken by a folder.
    fs::create_directory(dir / DCPData::profile_t::cacheFileName("Blocked"));
    // The cache name derives from the stem "Blocked", so it meets the folder made above. Failing
    // to write the cache is enough to make the whole save return false.
    EXPECT_FALSE(DCPData::profile_t().save((dir / "Blocked.qdcp").string()));
}

TEST(DCPDataFile, KindIsToldByTheExtension) {
    VX_REQUIRE_TESTDATA(dcp, "dcp/Canon EOS 5D Mark III.dcp");
    vxtest::TempDir dir;
    // The folder name contains ".dcp", so a search through the whole path would choose the wrong
    // reader.
    fs::create_directory(dir / "x.dcp.backup");
    const fs::path plain = dir / "x.dcp.backup" / "Canon EOS 5D Mark III.qdcp";
    DCPData::profile_t fromDcp;
    ASSERT_TRUE(fromDcp.load(dcp.string()));
    ASSERT_TRUE(fromDcp.save(plain.string()));
    DCPData::profile_t back;
    EXPECT_TRUE(back.load(plain.string()));  // a chunk file, whatever the folder is called
    EXPECT_EQ(back.colorMatrix1, fromDcp.colorMatrix1);
    // The extension must be matched without regard to case.
    const fs::path upper = dir / "CAM.DCP";
    fs::copy_file(dcp, upper);
    EXPECT_TRUE(DCPData::profile_t().load(upper.string()));
}

}  // namespace
