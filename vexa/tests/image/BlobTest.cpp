/*
 * Checks the byte forms that masks and pictures are stored in, by writing them, reading them back
 * and feeding the readers damaged ones. A mask blob is either a 56-byte header starting with -1
 * followed by zlib-packed bytes, or a width and height followed by zlib-packed floats. A picture
 * blob starts with width, height and colour profile, followed by a JPEG stream or by a table of
 * separately packed bands. The helpers build or patch such blobs by offset. The two readers fail
 * differently: a refused mask usually leaves a null pointer, while a refused picture returns false
 * and leaves the caller's pointer alone.
 */
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>
#include <Magick++.h>
#include <zlib.h>

#include <vexa/image/Compressor/ImageCompressorLossLessJPEG.h>
#include <vexa/image/Compressor/ImageCompressorLosslessZlib.h>
#include <vexa/image/Compressor/ImageCompressorProxy.h>

using namespace vexa;

namespace {

using Blob = std::vector<unsigned char>;

// Copies the bytes out with memcpy, so an offset need not be aligned for T, and reads them in the
// host's byte order. There is no range check: the caller must know that offset + sizeof(T) lies
// within the blob, which is why tests assert the size first.
template <typename T>
T field(const Blob& b, size_t offset) {
    T v;
    std::memcpy(&v, b.data() + offset, sizeof v);
    return v;
}

// T decides how many bytes are overwritten, so callers name it when the value is a plain literal:
// putField<int64_t>(blob, 0, -1) sets eight bytes to 0xFF, where an int -1 would set four. The
// blob must already be long enough.
template <typename T>
void putField(Blob& b, size_t offset, T v) {
    std::memcpy(b.data() + offset, &v, sizeof v);
}

// Packs into a buffer of the worst-case size, then trims it. len goes in as the capacity and comes
// out as the real length, so without the resize the blob would end in unused zeros. A failure is
// reported with EXPECT because ASSERT cannot be used in a function that returns a value.
Blob zlibOf(const void* data, size_t bytes) {
    uLongf len = compressBound(uLong(bytes));
    Blob out(len);
    EXPECT_EQ(compress2(out.data(), &len, static_cast<const Bytef*>(data), uLong(bytes), 6), Z_OK);
    out.resize(len);
    return out;
}

// Builds the header form of a mask with just the marker and the sizes filled in; the other fields,
// the stream length at 48 among them, stay zero and the blob is still expected to read. bytes is
// not checked against w * h, which lets a test pair a header with too little data.
Blob maskBlobOf(uint32_t w, uint32_t h, const Blob& bytes) {
    Blob blob(56, 0);
    putField<int64_t>(blob, 0, -1);
    putField<uint32_t>(blob, 20, w);
    putField<uint32_t>(blob, 24, h);
    const Blob z = zlibOf(bytes.data(), bytes.size());
    blob.insert(blob.end(), z.begin(), z.end());
    return blob;
}

// Builds the float form: two int32 sizes, then the packed floats from offset 8, with no marker.
// The sizes are signed and unchecked, and the first four bytes are the width, where the header
// form has -1.
Blob legacyBlobOf(int32_t w, int32_t h, const std::vector<float>& values) {
    Blob blob(8);
    putField(blob, 0, w);
    putField(blob, 4, h);
    const Blob z = zlibOf(values.data(), values.size() * sizeof(float));
    blob.insert(blob.end(), z.begin(), z.end());
    return blob;
}

// Number of components in the first start-of-frame segment of a JPEG stream.
int jpegComponents(const Blob& blob, size_t from) {
    // In a start-of-frame segment the marker takes bytes 0 and 1, the length 2 and 3, the
    // precision 4, the height 5 and 6, the width 7 and 8, so the component count is at 9. The loop
    // bound keeps that byte inside the blob.
    for (size_t i = from; i + 9 < blob.size(); ++i)
        if (blob[i] == 0xFF && (blob[i + 1] == 0xC0 || blob[i + 1] == 0xC1 || blob[i + 1] == 0xC2)) return blob[i + 9];
    return -1;
}

// Red rises with x, green with y and blue stays at 0.5, so swapped axes or channels show up in a
// comparison. The values stay within 0 to below 1, and the channels differ, so the picture is not
// grey.
ImageDataPtr colourful(int w, int h) {
    auto img = std::make_shared<ImageData>(Size{w, h}, ImageDataColorProfileType_ProPhoto);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img->at(x, y) = {float(x) / float(w), float(y) / float(h), 0.5f};
    return img;
}

// The image blob an older package holds: the JPEG stream.
Blob jpegBlobOf(const ImageData& image) {
    Blob blob;
    // The coder takes the height before the width, the reverse of Size.
    EXPECT_TRUE(ImageCompressorLossLessJPEG::compress(reinterpret_cast<const float*>(image.data()), image.height(),
                                                      image.width(), image.colorProfileType(), blob));
    return blob;
}

// Counts newlines, so a result of 1 means exactly one finished line was printed; a message without
// a line end would count as none.
int diagnosticLines(const std::string& err) { return int(std::count(err.begin(), err.end(), '\n')); }

}  // namespace

// Pins each header field to its offset, so that a change of layout fails here even if writer and
// reader change together and the round trip still works.
TEST(MaskBlob, HeaderIsByteExact) {
    MaskImage mask({3, 2}, 127.0f * (1.0f / 255.0f));  // a step of the bytes, as they read back
    Blob blob;
    ImageCompressorProxy::compressMask(mask, blob);
    ASSERT_GT(blob.size(), 56u);
    EXPECT_EQ(field<int64_t>(blob, 0), -1);
    EXPECT_EQ(field<int64_t>(blob, 8), 1);
    EXPECT_EQ(field<int32_t>(blob, 16), 1);
    EXPECT_EQ(field<uint32_t>(blob, 20), 3u);
    EXPECT_EQ(field<uint32_t>(blob, 24), 2u);
    EXPECT_EQ(field<uint32_t>(blob, 28), 4u);
    EXPECT_EQ(field<uint32_t>(blob, 32), 1u);
    EXPECT_EQ(field<uint32_t>(blob, 36), 7u);
    EXPECT_EQ(field<uint32_t>(blob, 40), 1u);
    EXPECT_EQ(field<int32_t>(blob, 44), -1);
    // The last field holds the length of the packed stream, which is the rest of the blob after
    // the 56 header bytes.
    EXPECT_EQ(field<uint64_t>(blob, 48), blob.size() - 56);
    // One byte per pixel: 3 * 2 gives 6, and each holds 127, the step the mask was filled with.
    Blob raw(6);
    uLongf len = 6;
    ASSERT_EQ(uncompress(raw.data(), &len, blob.data() + 56, uLong(blob.size() - 56)), Z_OK);
    EXPECT_EQ(raw, Blob(6, 127));

    MaskImagePtr back;
    ImageCompressorProxy::uncompressMask(blob, back);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), Size(3, 2));
    EXPECT_FLOAT_EQ(back->at(2, 1), 127.0f / 255.0f);

    // A mask with no pixels writes nothing and leaves the output as it was. A picture with no
    // pixels clears it instead, as EmptyImageGivesEmptyBlob shows.
    Blob untouched = {1, 2, 3};
    ImageCompressorProxy::compressMask(MaskImage({0, 4}, 1.0f), untouched);
    EXPECT_EQ(untouched, (Blob{1, 2, 3}));
}

// The bytes run row by row: 0 and 128 are the first row, 255 and 64 the second, so 128 is found at
// (1, 0) and 255 at (0, 1). A byte reads back divided by 255, so 255 is exactly 1.
TEST(MaskBlob, WorkedExampleAndOutOfRangeValues) {
    MaskImagePtr mask;
    ImageCompressorProxy::uncompressMask(maskBlobOf(2, 2, {0, 128, 255, 64}), mask);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->at(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(mask->at(1, 0), 128.0f / 255.0f);
    EXPECT_EQ(mask->at(0, 1), 1.0f);
    EXPECT_FLOAT_EQ(mask->at(1, 1), 64.0f / 255.0f);
    EXPECT_EQ(mask->colorProfileType(), ImageDataColorProfileType_Mask);

    // Values outside 0 to 1 must be clamped before they become bytes: 1.5 * 255 is 382, and 382 -
    // 256 would leave 126 in a byte.
    MaskImage wild({2, 1}, 1.5f);
    wild.at(1, 0) = -0.5f;
    Blob blob;
    ImageCompressorProxy::compressMask(wild, blob);
    ImageCompressorProxy::uncompressMask(blob, mask);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->at(0, 0), 1.0f);  // not 126/255 from wrapping 382
    EXPECT_EQ(mask->at(1, 0), 0.0f);
}

// A value between the bytes' steps (dodge and burn's neutral half, a soft brush's edge) is kept as
// it was: truncated to a byte, 0.5 came back as 127/255 and a reopened document rendered off.
TEST(MaskBlob, AValueBetweenTheBytesStepsComesBackExactly) {
    // 0.5 * 255 is 127.5 and 0.7312 * 255 is about 186.5, so neither has a byte of its own. The
    // 1.5 and -0.25 check that clamping still applies when the floats are stored.
    MaskImage mask({3, 2}, 0.5f);
    mask.at(1, 1) = 0.7312f;
    mask.at(2, 0) = 1.5f;
    mask.at(0, 1) = -0.25f;
    Blob blob;
    ImageCompressorProxy::compressMask(mask, blob);
    ASSERT_GE(blob.size(), 8u);
    EXPECT_EQ(field<int32_t>(blob, 0), 3);  // the float form, which every reader reads
    MaskImagePtr back;
    ImageCompressorProxy::uncompressMask(blob, back);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), Size(3, 2));
    EXPECT_EQ(back->at(0, 0), 0.5f);
    EXPECT_EQ(back->at(1, 1), 0.7312f);
    EXPECT_EQ(back->at(2, 0), 1.0f);  // held to 0..1 as the bytes hold it
    EXPECT_EQ(back->at(0, 1), 0.0f);
}

// The floats are stored as they are, so they are compared for equality and not within a tolerance.
TEST(MaskBlob, LegacyBlobIsRead) {
    MaskImagePtr mask;
    ImageCompressorProxy::uncompressMask(legacyBlobOf(2, 1, {0.3f, 0.9f}), mask);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->size(), Size(2, 1));
    EXPECT_EQ(mask->at(0, 0), 0.3f);
    EXPECT_EQ(mask->at(1, 0), 0.9f);
    // The reader also fills a pointer to a const mask.
    std::shared_ptr<const MaskImage> constMask;
    ImageCompressorProxy::uncompressMask(legacyBlobOf(1, 1, {0.5f}), constMask);
    ASSERT_TRUE(constMask);
    EXPECT_EQ(constMask->at(0, 0), 0.5f);
}

// The reader reports failure through the pointer. An empty blob or a bare eight bytes of 0xFF is
// passed over in silence and keeps the caller's mask; the other cases here must null it and print
// one line. No case may throw.
TEST(MaskBlob, BadBlobsFailCleanly) {
    const Blob good = maskBlobOf(4, 4, Blob(16, 200));
    const Blob goodLegacy = legacyBlobOf(4, 4, std::vector<float>(16, 0.5f));
    Blob truncated = good;
    // A zlib stream ends in a four-byte checksum, so losing three bytes leaves the pixels whole
    // but the stream unfinished.
    truncated.resize(good.size() - 3);
    Blob corrupt = good;
    // Starts at 58 to spare the 56 header bytes and the two-byte zlib header, so the damage lies
    // in the packed data itself.
    for (size_t i = 58; i < corrupt.size(); ++i) corrupt[i] ^= 0x5A;
    Blob bigHeader = good;
    // 60000 * 60000 is 3.6 billion, which fits in 32 unsigned bits but not in a signed int,
    // against 16 bytes of real data.
    putField<uint32_t>(bigHeader, 20, 60000);
    putField<uint32_t>(bigHeader, 24, 60000);
    Blob hugeHeader = good;
    // 0xFFFFFFF0 * 4 does not fit in 32 bits, and the width alone turns into -16 when taken as an
    // int.
    putField<uint32_t>(hugeHeader, 20, 0xFFFFFFF0u);
    Blob shortData = maskBlobOf(4, 4, Blob(10, 1));  // a complete stream of fewer bytes than the header says
    Blob legacyTruncated = goodLegacy;
    // Removes exactly the four-byte zlib checksum: the floats are all there, yet the stream must
    // not count as complete.
    legacyTruncated.resize(goodLegacy.size() - 4);
    Blob legacyNegative = goodLegacy;
    putField<int32_t>(legacyNegative, 0, -7);
    Blob legacyBig = goodLegacy;
    // Claims 1048576 * 4 floats, 16 MiB, where the stream holds 64 bytes.
    putField<int32_t>(legacyBig, 0, 1 << 20);
    // Begins with the -1 marker, so it is of the header form, but stops short of the 56 bytes.
    Blob headerOnly(20, 0xFF);

    struct Case { const char* name; Blob blob; bool keepsPrevious; };
    const Case cases[] = {{"Empty", {}, true},
                          {"EightBytes", Blob(8, 0xFF), true},
                          {"ShorterThanHeader", headerOnly, false},
                          {"Truncated", truncated, false},
                          {"Corrupt", corrupt, false},
                          {"SizesLargerThanData", bigHeader, false},
                          {"HugeSizes", hugeHeader, false},
                          {"FewerBytesThanSize", shortData, false},
                          {"LegacyTruncated", legacyTruncated, false},
                          {"LegacyNegativeSize", legacyNegative, false},
                          {"LegacySizeLargerThanData", legacyBig, false}};
    for (const Case& c : cases) {
        // A fresh mask for each case, so that "kept" and "nulled" can be told apart.
        auto previous = std::make_shared<MaskImage>(Size{1, 1}, 0.25f);
        MaskImagePtr mask = previous;
        testing::internal::CaptureStderr();
        EXPECT_NO_THROW(ImageCompressorProxy::uncompressMask(c.blob, mask)) << c.name;
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.keepsPrevious) {
            EXPECT_EQ(mask, previous) << c.name;
            EXPECT_TRUE(err.empty()) << c.name;
        } else {
            EXPECT_FALSE(mask) << c.name;
            EXPECT_EQ(diagnosticLines(err), 1) << c.name << ": " << err;
        }
    }
}

// Each refused call has one argument out of step with the others: 2 for 1 in the last place but
// one, 1 for 0 in the last, then a zero size. None may touch out, so a single check after them
// covers all three.
TEST(ZlibCoder, RefusedArgumentsAndSimpleRoundTrip) {
    Blob out = {7};
    ImageCompressorLosslessZlib::compressEx(Blob(4, 1), out, 2, 2, 4, 1, 7, 1, unsigned(-1), 2, 0);
    ImageCompressorLosslessZlib::compressEx(Blob(4, 1), out, 2, 2, 4, 1, 7, 1, unsigned(-1), 1, 1);
    ImageCompressorLosslessZlib::compressEx(Blob(4, 1), out, 0, 2, 4, 1, 7, 1, unsigned(-1), 1, 0);
    EXPECT_EQ(out, Blob{7});

    const PixelRGB<float> px[2] = {{1, 2, 3}, {4, 5, 6}};
    Blob packed;
    ImageCompressorLosslessZlib::compressSimple(px, packed, sizeof px, 6);
    PixelRGB<float> back[2];
    ImageCompressorLosslessZlib::decompressSimple(packed, back, sizeof back);
    EXPECT_EQ(back[1], px[1]);
    PixelRGB<float> bigger[3];
    // The stream holds two pixels and three are asked for, so a short result must throw and not
    // leave the third unset. A try block is used because the message is checked too; ADD_FAILURE
    // is reached only if nothing is thrown.
    try {
        ImageCompressorLosslessZlib::decompressSimple(packed, bigger, sizeof bigger);
        ADD_FAILURE();
    } catch (const ImageCompressorLosslessZlib::CompressorException& e) {
        EXPECT_STREQ(e.what(), "Incorrect decompression");
    }
}

// Every float comes back as it went, values outside [0, 1], infinities, NaN and denormals
// included, over sizes that end a band early, fill it, and take several.
TEST(ImageBlob, TheBlobKeepsEveryFloatExactly) {
    const float special[] = {1.7f, -0.4f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -1e30f, 1e-42f, -0.0f, 65504.5f, 1.13f};
    for (const Size size : {Size{1, 1}, Size{70, 1}, Size{37, 64}, Size{129, 131}}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        ImageDataPtr img = colourful(size.width, size.height);
        float* raw = reinterpret_cast<float*>(img->data());
        const size_t count = size_t(img->area()) * 3;
        // Steps of 7 put the special values on red, green and blue in turn (i = 0, 7, 14), and the
        // factor runs through 1, 3, 5, 2, 4, so the same special value does not always appear with
        // the same bits.
        for (size_t i = 0; i < count; i += 7) raw[i] = special[(i / 7) % std::size(special)] * (1.0f + float(i % 5));
        Blob blob;
        ASSERT_TRUE(ImageCompressorProxy::compress(*img, blob));
        EXPECT_EQ(field<int32_t>(blob, 0), size.width);
        EXPECT_EQ(field<int32_t>(blob, 4), size.height);
        EXPECT_EQ(field<int32_t>(blob, 8), int32_t(ImageDataColorProfileType_ProPhoto));
        EXPECT_EQ(std::memcmp(blob.data() + 12, "VXFZ", 4), 0);
        // Bands are 64 rows high and the last may be shorter, so the count is rounded up: 64 rows
        // give 1, and 131 give 3, of 64, 64 and 3 rows.
        EXPECT_EQ(field<uint32_t>(blob, 20), uint32_t((size.height + 63) / 64));
        ImageDataPtr back;
        ASSERT_TRUE(ImageCompressorProxy::uncompress(blob, back));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->size(), img->size());
        EXPECT_EQ(back->colorProfileType(), ImageDataColorProfileType_ProPhoto);
        // Compares bits, not values: NaN never equals itself, and -0.0 equals 0.0, so a float
        // comparison would fail on the one and miss a lost sign on the other.
        EXPECT_EQ(std::memcmp(back->data(), img->data(), count * sizeof(float)), 0);
    }
    // A smooth picture packs to well under its floats.
    ImageDataPtr smooth = colourful(256, 192);
    Blob blob;
    ASSERT_TRUE(ImageCompressorProxy::compress(*smooth, blob));
    // 12 bytes a pixel makes 589824 bytes of floats, so the blob must stay under 196608.
    EXPECT_LT(blob.size(), size_t(smooth->area()) * 12 / 3);
}

// Written to a file as it is coded, a few bands at a time, the blob is the same bytes: for a
// picture of one piece and one of several (over 32 bands), over a longer older file; an empty
// picture leaves the file empty, and a file that cannot be made is a failure.
TEST(ImageBlob, TheFileWrittenAsItIsCodedHoldsTheSameBlob) {
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("vx_blob_file_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string path = (folder / "picture.vexacompressedimagedata").string();
    auto contents = [&] {
        std::ifstream in(path, std::ios::binary);
        return Blob(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // 64 * 70 + 3 rows make 71 bands, the last of 3 rows, which is well over one piece.
    for (const Size size : {Size{37, 64}, Size{5, 64 * 70 + 3}}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        ImageDataPtr img = colourful(size.width, size.height);
        Blob blob;
        ASSERT_TRUE(ImageCompressorProxy::compress(*img, blob));
        // Leaves a file 100 bytes longer than the blob, so a writer that did not truncate would
        // leave a tail of x in contents(). The temporary stream closes at the end of the
        // statement, before the coder opens the path.
        std::ofstream(path, std::ios::binary) << std::string(blob.size() + 100, 'x');
        ASSERT_TRUE(ImageCompressorProxy::compressToFile(*img, path));
        EXPECT_EQ(contents(), blob);
    }
    // The file still holds the last picture at this point, so reading it empty shows that it was
    // truncated, not merely skipped.
    ImageData none({0, 5}, ImageDataColorProfileType_sRGB);
    EXPECT_TRUE(ImageCompressorProxy::compressToFile(none, path));
    EXPECT_TRUE(contents().empty());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ImageCompressorProxy::compressToFile(*colourful(4, 4), (folder / "no folder" / "picture").string()));
    testing::internal::GetCapturedStderr();
    fs::remove_all(folder);
}

// Earlier builds coded each band with zlib itself: the same picture stream, other deflate
// bytes. Such a blob, made here by recoding every band of today's with zlib's fastest level,
// reads back to the same floats.
TEST(ImageBlob, BandsCodedByZlibItselfStillRead) {
    ImageDataPtr img = colourful(129, 131);
    Blob blob;
    ASSERT_TRUE(ImageCompressorProxy::compress(*img, blob));
    const uint32_t bands = field<uint32_t>(blob, 20);
    ASSERT_EQ(bands, 3u);
    const size_t table = 24, rowBytes = size_t(img->width()) * 12;
    // Copies the 24 header bytes and the table of three 8-byte lengths. The lengths are
    // overwritten band by band below, since the recoded bands differ in size.
    Blob older(blob.begin(), blob.begin() + std::ptrdiff_t(table + bands * 8));
    size_t at = table + bands * 8;
    for (uint32_t band = 0; band < bands; ++band) {
        const uint64_t length = field<uint64_t>(blob, table + band * 8);
        // The last band has 131 - 128 = 3 rows, and the buffer must match that for the inflated
        // size check to hold.
        const size_t rows = std::min<size_t>(64, size_t(img->height()) - band * 64);
        std::vector<unsigned char> planes(rows * rowBytes);
        uLongf inflated = uLongf(planes.size());
        ASSERT_EQ(uncompress(planes.data(), &inflated, blob.data() + at, uLong(length)), Z_OK);
        ASSERT_EQ(inflated, planes.size());
        // packed is the capacity going into compress2 and the real length coming out, so only that
        // many bytes of coded are appended.
        uLongf packed = compressBound(uLong(planes.size()));
        std::vector<unsigned char> coded(packed);
        ASSERT_EQ(compress2(coded.data(), &packed, planes.data(), uLong(planes.size()), Z_BEST_SPEED), Z_OK);
        const uint64_t newLength = packed;
        std::memcpy(older.data() + table + band * 8, &newLength, sizeof newLength);
        older.insert(older.end(), coded.begin(), coded.begin() + std::ptrdiff_t(packed));
        // Advances by the old length, because at walks the original blob while older grows by the
        // new ones.
        at += size_t(length);
    }
    // The bands must end exactly at the end of the blob, or the walk has misread the table.
    ASSERT_EQ(at, blob.size());
    ImageDataPtr back;
    ASSERT_TRUE(ImageCompressorProxy::uncompress(older, back));
    ASSERT_TRUE(back);
    EXPECT_EQ(std::memcmp(back->data(), img->data(), size_t(img->area()) * 12), 0);
}

// An older package's blob is a JPEG stream: still read, clipped as it was written.
TEST(ImageBlob, OlderJPEGBlobsAreRead) {
    ImageDataPtr img = colourful(33, 17);
    // One pixel with a value above the range, one below it and NaN; they read back near 1, 0 and
    // 0.
    img->at(0, 0) = {1.7f, -0.4f, std::numeric_limits<float>::quiet_NaN()};
    const Blob blob = jpegBlobOf(*img);
    ASSERT_GT(blob.size(), 12u);
    EXPECT_EQ(field<int32_t>(blob, 0), 33);
    EXPECT_EQ(field<int32_t>(blob, 4), 17);
    EXPECT_EQ(field<int32_t>(blob, 8), int32_t(ImageDataColorProfileType_ProPhoto));
    EXPECT_EQ(blob[12], 0xFF);
    EXPECT_EQ(blob[13], 0xD8);
    EXPECT_EQ(jpegComponents(blob, 12), 3);

    ImageDataPtr back;
    ASSERT_TRUE(ImageCompressorProxy::uncompress(blob, back));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), img->size());
    EXPECT_EQ(back->colorProfileType(), ImageDataColorProfileType_ProPhoto);
    EXPECT_NEAR(back->at(0, 0).r, 1.0f, 0.02f);
    EXPECT_NEAR(back->at(0, 0).g, 0.0f, 0.02f);
    EXPECT_NEAR(back->at(0, 0).b, 0.0f, 0.02f);
    // The sampling starts at 2 to stay clear of the pixel at (0, 0), whose values were set out of
    // range.
    for (int y = 2; y < 17; y += 5)
        for (int x = 2; x < 33; x += 7) {
            EXPECT_NEAR(back->at(x, y).r, img->at(x, y).r, 0.03f);
            EXPECT_NEAR(back->at(x, y).g, img->at(x, y).g, 0.03f);
        }
}

// The JPEG coder takes the picture a band of rows at a time; the stream is the one the whole
// clipped picture gives through the I/O library's own float constructor, byte for byte.
TEST(ImageBlob, BandedEncodingIsTheWholePictureStream) {
    for (const Size size : {Size{1, 1}, Size{70, 1}, Size{37, 64}, Size{129, 131}}) {
        ImageDataPtr img = colourful(size.width, size.height);
        img->at(0, 0) = {1.7f, -0.4f, std::numeric_limits<float>::quiet_NaN()};
        img->at(size.width - 1, size.height - 1) = {std::numeric_limits<float>::infinity(), 1.0f, -1e30f};
        std::vector<float> clipped(size_t(img->area()) * 3);
        const float* raw = reinterpret_cast<const float*>(img->data());
        // The comparison is written so that NaN, for which >= is false, falls to 0; infinity is
        // cut to 1 and -1e30 to 0.
        for (size_t i = 0; i < clipped.size(); ++i) clipped[i] = raw[i] >= 0.0f ? std::min(raw[i], 1.0f) : 0.0f;
        Magick::InitializeMagick(nullptr);
        Magick::Image whole(size_t(size.width), size_t(size.height), "RGB", Magick::FloatPixel, clipped.data());
        whole.compressType(Magick::LosslessJPEGCompression);
        whole.quality(100);
        whole.magick("JPEG");
        Magick::Blob expected;
        whole.write(&expected);

        const Blob blob = jpegBlobOf(*img);
        // The first 12 bytes are width, height and profile; the stream proper starts after them.
        ASSERT_EQ(blob.size(), 12 + expected.length()) << size.width << "x" << size.height;
        EXPECT_EQ(std::memcmp(blob.data() + 12, expected.data(), expected.length()), 0) << size.width << "x" << size.height;
    }
}

// With red, green and blue equal in every pixel the stream carries a single component, and the
// reader must spread it back over all three channels. The rows are alike, so checking one is
// enough.
TEST(ImageBlob, GreyPicturesUseOneComponent) {
    auto grey = std::make_shared<ImageData>(Size{16, 8}, ImageDataColorProfileType_sRGB);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) grey->at(x, y) = {x / 16.0f, x / 16.0f, x / 16.0f};
    const Blob blob = jpegBlobOf(*grey);
    EXPECT_EQ(jpegComponents(blob, 12), 1);
    std::shared_ptr<const ImageData> back;
    ASSERT_TRUE(ImageCompressorProxy::uncompress(blob, back));
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(back->at(x, 3).r, back->at(x, 3).g);
        EXPECT_EQ(back->at(x, 3).r, back->at(x, 3).b);
        EXPECT_NEAR(back->at(x, 3).r, x / 16.0f, 0.01f);
    }
}

// A refused picture must return false, print one line, throw nothing and leave the caller's
// pointer as it was. Both stored forms get the same kinds of damage, then the band table gets its
// own.
TEST(ImageBlob, BadBlobsFailCleanly) {
    struct Case { std::string name; Blob blob; };
    std::vector<Case> cases = {{"Empty", {}}, {"ShorterThanHeader", Blob(11, 1)}};
    for (const bool jpeg : {true, false}) {
        const std::string form = jpeg ? "Jpeg" : "Exact";
        Blob good;
        if (jpeg) good = jpegBlobOf(*colourful(20, 70));
        else ASSERT_TRUE(ImageCompressorProxy::compress(*colourful(20, 70), good));
        Blob otherSize = good;
        putField<int32_t>(otherSize, 0, 21);
        Blob otherHeight = good;
        // 71 rows still make two bands, just as 70 do, so the band count does not give this one
        // away.
        putField<int32_t>(otherHeight, 4, 71);
        Blob hugeSize = good;
        // 40000 * 40000 pixels at 12 bytes each would be 19.2 GB, far more than the data can back.
        putField<int32_t>(hugeSize, 0, 40000);
        putField<int32_t>(hugeSize, 4, 40000);
        Blob zeroSize = good;
        putField<int32_t>(zeroSize, 4, 0);
        Blob truncated = good;
        truncated.resize(good.size() / 2);
        Blob garbage = good;
        // Spares what comes before the coded data: 12 header bytes for JPEG, and 24 + 2 * 8 = 40
        // for the banded form with its table of two lengths.
        for (size_t i = jpeg ? 12 : 40; i < garbage.size(); ++i) garbage[i] = static_cast<unsigned char>(i * 37);
        cases.push_back({form + "HeaderOnly", Blob(good.begin(), good.begin() + 12)});
        // The first entry names std::pair so that the list's type can be deduced; the others can
        // then be plain braces.
        for (auto& [name, blob] : {std::pair{"OtherSize", otherSize}, {"OtherHeight", otherHeight}, {"HugeSize", hugeSize},
                                   {"ZeroSize", zeroSize}, {"Truncated", truncated}, {"Garbage", garbage}})
            cases.push_back({form + name, blob});
    }
    // The exact form's band table: rows per band, band count and lengths that lie.
    Blob exact;
    ASSERT_TRUE(ImageCompressorProxy::compress(*colourful(20, 70), exact));
    // The type of value decides how many bytes are patched, hence the casts: uint32_t for the
    // fields at 16 and 20, uint64_t for the lengths from 24 on.
    const auto lying = [&](const char* name, size_t offset, auto value) {
        Blob b = exact;
        putField(b, offset, value);
        cases.push_back({name, b});
    };
    lying("NoRowsPerBand", 16, uint32_t(0));
    lying("TooFewBands", 20, uint32_t(1));
    lying("HugeBandCount", 20, uint32_t(0xFFFFFFFF));
    // One byte more makes the lengths add up to one past the end of the blob.
    lying("FirstBandTooLong", 24, field<uint64_t>(exact, 24) + 1);
    lying("FirstBandEmpty", 24, uint64_t(0));
    lying("FirstBandHuge", 24, uint64_t(1) << 62);
    Blob trailing = exact;
    trailing.push_back(0);
    cases.push_back({"BytesPastTheLastBand", trailing});
    Blob swapped = exact;  // both lengths still add up, but each band is cut at the wrong place
    putField<uint64_t>(swapped, 24, field<uint64_t>(exact, 24) - 3);
    putField<uint64_t>(swapped, 32, field<uint64_t>(exact, 32) + 3);
    cases.push_back({"BandsCutAtTheWrongPlace", swapped});

    for (const Case& c : cases) {
        auto previous = std::make_shared<ImageData>(Size{1, 1}, ImageDataColorProfileType_sRGB);
        ImageDataPtr image = previous;
        testing::internal::CaptureStderr();
        // Starts as true, so a call that throws before it assigns ok also fails the check below.
        bool ok = true;
        EXPECT_NO_THROW(ok = ImageCompressorProxy::uncompress(c.blob, image)) << c.name;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(image, previous) << c.name;
        EXPECT_EQ(diagnosticLines(err), 1) << c.name << ": " << err;
        testing::internal::CaptureStderr();
        // The helper that returns the picture must give null for the same blobs. Its messages are
        // captured just to keep them out of the test output.
        EXPECT_FALSE(uncompressImageData<ImageData>(c.blob)) << c.name;
        testing::internal::GetCapturedStderr();
    }
}

TEST(ImageBlob, EmptyImageGivesEmptyBlob) {
    Blob blob = {1, 2};
    ImageData none({0, 5}, ImageDataColorProfileType_sRGB);
    EXPECT_TRUE(ImageCompressorProxy::compress(none, blob));
    EXPECT_TRUE(blob.empty());
    EXPECT_TRUE(compressImageData(none, -1).empty());
}

// Hands 150 damaged copies of each of four blobs to both readers, whichever form the blob has. The
// fixed seed makes each run try the same damage, so a failure can be repeated.
TEST(Blobs, RandomDamageNeverCrashes) {
    MaskImage mask({23, 17}, 0.3f);
    mask.at(5, 5) = 1.0f;
    Blob maskBlob;
    ImageCompressorProxy::compressMask(mask, maskBlob);
    const Blob legacy = legacyBlobOf(9, 7, std::vector<float>(63, 0.75f));
    Blob imageBlob;
    ASSERT_TRUE(ImageCompressorProxy::compress(*colourful(19, 131), imageBlob));
    const Blob jpegBlob = jpegBlobOf(*colourful(19, 11));
    uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (const Blob* original : std::initializer_list<const Blob*>{&maskBlob, &legacy, &imageBlob, &jpegBlob}) {
        for (int round = 0; round < 150; ++round) {
            Blob damaged = *original;
            const int edits = 1 + int(next() % 4);
            for (int e = 0; e < edits; ++e) damaged[next() % damaged.size()] = static_cast<unsigned char>(next() >> 24);
            // The new size is below the old one and may be 0, so an empty blob can come up too.
            if (round % 3 == 0) damaged.resize(next() % damaged.size());
            testing::internal::CaptureStderr();
            MaskImagePtr m;
            EXPECT_NO_THROW(ImageCompressorProxy::uncompressMask(damaged, m));
            ImageDataPtr img;
            EXPECT_NO_THROW(ImageCompressorProxy::uncompress(damaged, img));
            testing::internal::GetCapturedStderr();
            // Some damage still leaves a readable picture, so success is allowed, but never with
            // an empty one.
            if (img) {
                EXPECT_GT(img->area(), 0);
            }
        }
    }
}
