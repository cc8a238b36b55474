// Camera raws cut short fail their open or say they are damaged, as the JPEG road does.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Platform/DNG/TiffFields.h>
#include <vexa/io/ImageReader.h>
#include <vexa/image/model/ImageReaderTypes.h>
#include <vexa/image/model/ImageSource.h>

#include "IoFixtures.h"
#include "support/Capture.h"
#include "support/TestData.h"

using namespace vexa;
namespace fs = std::filesystem;

namespace {

// Each raw cut at 50 to 99 % under the flags of a full HDR open and of a document with its
// fast preview: the open fails, or the picture comes with a "damaged" message. Before, most of
// them opened as a success (the preview of the fast road, or a picture with a grey band) and
// failed later, or never.
TEST(RawTruncated, CutShortRawsFailOrSayDamaged) {
    vxtest::TempDir dir;
    ImageReader* reader = ImageReader::instance();
    int tried = 0;
    for (const char* rel : {"raw-real/canon-eos-550d-magiclantern.dng", "raw-real/lg-g4-lossy-linear.dng",
                            "raw-real/canon-eos-6d-lossy-linear.dng", "raw-real/kodak-dc120-uncompressed.kdc",
                            "raw-real/kodak-dc120-compressed.kdc", "raw-real/kodak-dc50.kdc", "raw-real/nikon-d1.nef",
                            "raw-real/canon-powershot-g2-colorchecker.crw"}) {
        const fs::path path = vxtest::testDataFile(rel);
        if (path.empty()) continue;
        ++tried;
        const std::vector<uint8_t> bytes = iofix::readFile(path.string());
        for (int percent : {50, 75, 90, 99}) {
            const fs::path cut = dir / (std::to_string(percent) + "_" + path.filename().string());
            iofix::writeFile(cut.string(), std::vector<uint8_t>(bytes.begin(), bytes.begin() + ptrdiff_t(bytes.size() * percent / 100)));
            for (unsigned flags : {unsigned(ImageReaderOpenFlag_HDRFullOpen & ~ImageReaderOpenFlag_FastRawOpening),
                                   unsigned(ImageReaderOpenFlag_EngineDefault | ImageReaderOpenFlag_FastRawPreview)}) {
                ImageReaderResult r;
                const std::string err = vxtest::stderrOf([&] {
                    r = reader->open(cut.string(), Size(), ImageReaderOpenFlag(flags), nullptr);
                    if (r.image) r.image->waitForFullRaw();
                });
                SCOPED_TRACE(testing::Message() << rel << " cut at " << percent << " %, flags 0x" << std::hex << flags);
                EXPECT_EQ(r.error == NoError, bool(r.image));
                if (r.image) {
                    EXPECT_NE(r.image->imageSource()->status(), LOAD_ERROR) << "opened as a success, failed later";
                    EXPECT_NE(err.find("damaged"), std::string::npos) << err;
                }
            }
        }
    }
    if (tried == 0) GTEST_SKIP() << "no sample raws present";
    reader->waitForAllTasks();
}

// The document's fast road serves a raw's embedded preview at once; a raw cut short must fail
// there, with the damaged message, not after the preview was shown. The CRW is refused by
// LibRaw as of an unknown format, the QuickTake opens and fails only when unpacked.
TEST(RawTruncated, FastPreviewOpenFailsAtOnceAsDamaged) {
    vxtest::TempDir dir;
    ImageReader* reader = ImageReader::instance();
    int tried = 0;
    for (const char* rel : {"raw-real/canon-eos-d30.crw", "raw-real/canon-powershot-g2-colorchecker.crw",
                            "raw-real/apple-quicktake100-640x480.qtk", "raw-real/apple-quicktake100-320x240.qtk"}) {
        const fs::path path = vxtest::testDataFile(rel);
        if (path.empty()) continue;
        ++tried;
        const std::vector<uint8_t> bytes = iofix::readFile(path.string());
        {
            ImageReaderResult whole;
            vxtest::stderrOf([&] {
                whole = reader->open(path.string(), Size(), ImageReaderOpenFlag_EngineDefault | ImageReaderOpenFlag_FastRawPreview, nullptr);
                if (whole.image) whole.image->waitForFullRaw();
            });
            ASSERT_TRUE(whole.image) << rel << " whole must open";
            EXPECT_NE(whole.image->imageSource()->status(), LOAD_ERROR) << rel;
        }
        for (int percent : {50, 90}) {
            const fs::path cut = dir / (std::to_string(percent) + "_" + path.filename().string());
            iofix::writeFile(cut.string(), std::vector<uint8_t>(bytes.begin(), bytes.begin() + ptrdiff_t(bytes.size() * percent / 100)));
            ImageReaderResult r;
            const std::string err = vxtest::stderrOf([&] {
                r = reader->open(cut.string(), Size(), ImageReaderOpenFlag_EngineDefault | ImageReaderOpenFlag_FastRawPreview, nullptr);
            });
            SCOPED_TRACE(testing::Message() << rel << " cut at " << percent << " %");
            EXPECT_FALSE(r.image) << "a preview was served";
            EXPECT_NE(r.error, NoError);
            EXPECT_NE(err.find("damaged"), std::string::npos) << err;
            EXPECT_EQ(err.find("not supported"), std::string::npos) << err;
        }
    }
    if (tried == 0) GTEST_SKIP() << "no sample raws present";
    reader->waitForAllTasks();
}

// A TIFF container whose strip runs past the end of the data, or one of whose values does.
TEST(RawTruncated, TiffContainerCutShortIsFound) {
    iofix::TiffBuilder b;
    const int d = b.directory();
    b.longs(d, 256, {16});
    b.longs(d, 257, {8});
    b.strip(d, std::vector<uint8_t>(128, 7));
    b.ascii(d, 271, "A camera maker with a long name");
    const std::vector<uint8_t> whole = b.build();
    EXPECT_TRUE(dng::tiff::imageDataInside(whole.data(), whole.size()));
    EXPECT_TRUE(dng::tiff::imageDataInside(reinterpret_cast<const uint8_t*>("not a TIFF"), 10));
    // A cut shows whatever it takes: the strip's last byte, the maker's name, the directory.
    EXPECT_FALSE(dng::tiff::imageDataInside(whole.data(), whole.size() - 1));
    EXPECT_FALSE(dng::tiff::imageDataInside(whole.data(), whole.size() - 128));
    EXPECT_FALSE(dng::tiff::imageDataInside(whole.data(), 20));
    // All but the few padding bytes the builder leaves between the parts.
    size_t found = 0;
    for (size_t n = 8; n < whole.size(); ++n) found += !dng::tiff::imageDataInside(whole.data(), n);
    EXPECT_GE(found + 4, whole.size() - 8);
}

// A Fujifilm RAF whose header names a preview, a raw header and raw data, in `size` bytes.
std::vector<uint8_t> rafOf(size_t size) {
    std::vector<uint8_t> f(size, 0);
    const char head[] = "FUJIFILMCCD-RAW 0201FF383501";
    std::memcpy(f.data(), head, sizeof head - 1);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    };
    put(84, 148), put(88, 1000), put(92, 1148), put(96, 100), put(100, 1248), put(104, uint32_t(size - 1248));
    return f;
}

// A Canon CR3 of its three top-level boxes, the image data last.
std::vector<uint8_t> cr3Of(size_t mdat) {
    std::vector<uint8_t> f;
    auto box = [&](const char* type, size_t length, const char* payload) {
        for (int i = 0; i < 4; ++i) f.push_back(uint8_t(length >> (24 - 8 * i)));
        f.insert(f.end(), type, type + 4);
        const size_t start = f.size();
        f.resize(start + length - 8, 0);
        if (payload) std::memcpy(f.data() + start, payload, std::min(std::strlen(payload), length - 8));
    };
    box("ftyp", 24, "crx \0\0\0\1crx isom");
    box("moov", 64, nullptr);
    box("mdat", mdat, nullptr);
    return f;
}

// The containers of Fujifilm (RAF), Panasonic (RW2) and Canon's CR3 cut short are found, so a
// cut one is called damaged, never of a format not supported: whole ones pass.
TEST(RawTruncated, RafRw2AndCr3CutShortAreFound) {
    const std::vector<uint8_t> raf = rafOf(4096), cr3 = cr3Of(2048);
    EXPECT_TRUE(dng::tiff::imageDataInside(raf.data(), raf.size()));
    EXPECT_TRUE(dng::tiff::imageDataInside(cr3.data(), cr3.size()));
    for (size_t n : {size_t(60), size_t(120), size_t(1200), raf.size() - 1})
        EXPECT_FALSE(dng::tiff::imageDataInside(raf.data(), n)) << "RAF cut at " << n;
    for (size_t n : {size_t(12), size_t(40), size_t(100), cr3.size() - 1})
        EXPECT_FALSE(dng::tiff::imageDataInside(cr3.data(), n)) << "CR3 cut at " << n;

    iofix::TiffBuilder b;
    const int d = b.directory();
    b.longs(d, 256, {16});
    b.longs(d, 257, {8});
    b.strip(d, std::vector<uint8_t>(512, 7));
    std::vector<uint8_t> rw2 = b.build();
    ASSERT_EQ(rw2[0], 'I');
    rw2[2] = 0x55;  // Panasonic's version word
    EXPECT_TRUE(dng::tiff::imageDataInside(rw2.data(), rw2.size()));
    EXPECT_FALSE(dng::tiff::imageDataInside(rw2.data(), rw2.size() - 100));

    // Through the reader: a cut RAF and CR3 of our own, and the sample photographs' damaged RAF
    // and RW2, are refused without a word of an unsupported format.
    vxtest::TempDir dir;
    std::vector<fs::path> damaged;
    const auto cutRaf = dir / "cut.raf";
    iofix::writeFile(cutRaf.string(), std::vector<uint8_t>(raf.begin(), raf.begin() + 2000));
    const auto cutCr3 = dir / "cut.cr3";
    iofix::writeFile(cutCr3.string(), std::vector<uint8_t>(cr3.begin(), cr3.begin() + 1000));
    damaged = {cutRaf, cutCr3};
    for (const char* rel : {"raw/fuzz-and-pruned/issue_1791_new.raf", "raw/fuzz-and-pruned/issue_839_poc.rw2"})
        if (const fs::path p = vxtest::testDataFile(rel); !p.empty()) damaged.push_back(p);
    ImageReader* reader = ImageReader::instance();
    for (const fs::path& path : damaged) {
        ImageReaderResult r;
        const std::string err = vxtest::stderrOf([&] {
            r = reader->open(path.string(), Size(), ImageReaderOpenFlag_EngineDefault | ImageReaderOpenFlag_FastRawPreview, nullptr);
            if (r.image) r.image->waitForFullRaw();
        });
        SCOPED_TRACE(path.filename().string());
        EXPECT_FALSE(r.image && r.image->imageSource()->status() != LOAD_ERROR) << "opened as a success";
        EXPECT_EQ(err.find("not supported"), std::string::npos) << err;
        EXPECT_NE(err.find("damaged"), std::string::npos) << err;
    }
    reader->waitForAllTasks();
}

}  // namespace
