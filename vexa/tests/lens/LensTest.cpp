/*
 * Checks the lens database, the choice of a profile for a shot, the lens data derived from
 * metadata, and the distortion estimated by comparing two pictures. Databases are written to a
 * memory stream, read back by LensStore and then queried through LensProfile::calcParams or the
 * ImageLens lookups. Those lookups use the one shared LensStore instance, so it has to be filled
 * before they run, and the test that fills it empties it at the end. The estimation test distorts
 * a synthetic picture with the model itself, so the amount and scale to recover are known.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <vexa/lens/ImageLens.h>
#include <vexa/lens/LensMapper.h>
#include <vexa/lens/LensProfile.h>
#include <vexa/utils/Hash/FHash.h>
#include <vexa/utils/Stream/FStream.h>

using namespace vexa;

namespace {

// The same k1 goes into distortion, vignetting and all three colour channels, so it acts as a tag:
// the radial1 that comes out shows which frames were used and with what weight.
std::shared_ptr<LensPersModel> frame(float focLen, float focDist, float aperture, float k1, float residual = 0) {
    auto f = std::make_shared<LensPersModel>();
    f->focLen = focLen;
    f->focDist = focDist;
    f->aperture = aperture;
    f->distortion.radial1 = k1;
    f->distortion.residualError = residual;
    f->vignette.radial1 = k1;
    for (LensModelCommon* m : {&f->caRed, &f->caGreen, &f->caBlue}) m->radial1 = k1;
    return f;
}

// An empty frame list is valid and makes a profile that can be found but gives no parameters. A
// lensId of -1 stands for no id.
LensProfile profile(const std::string& maker, const std::string& lens, int lensId,
                    std::vector<std::shared_ptr<LensPersModel>> frames = {}) {
    LensProfile p;
    p.makerName = maker;
    p.lensName = lens;
    p.lensId = lensId;
    p.frames = std::move(frames);
    return p;
}

// A database as the shipped file lays it out.
void writeDatabase(FStream& s, const std::vector<std::pair<uint64_t, LensProfile>>& profiles) {
    // The count comes first because the reader has no other way to know how many key and profile
    // pairs follow.
    s.put<int32_t>(int32_t(profiles.size()));
    for (const auto& [key, p] : profiles) {
        s.put<uint64_t>(key);
        p.serialize(&s);
    }
    // Writing leaves the position at the end, and deserialize reads from the current position.
    s.rewind();
}

std::string hashOf(std::string name) {
    // Names must be canonized before hashing, or spelling variants would hash differently. The
    // call edits its argument, hence the parameter by value.
    ImageLens::canonizeName(name);
    return std::to_string(FHash::GetHash(name));
}

}  // namespace

TEST(LensStore, DatabaseReadsBackAndEmptyOrTruncatedOnesStayInBounds) {
    auto p = profile("Canon", "EF24-105mm f/4L IS USM", 7, {frame(24, 1, 4, 0.1f), frame(105, 2, 8, -0.2f)});
    p.isFisheye = true;
    p.sensorFormatFactor = 1.6f;
    FStream s;
    writeDatabase(s, {{42, p}, {7, profile("Nikon", "AF-S 50mm", -1)}});
    const uint64_t full = s.length();
    // The fixed part is 4 + 2 * 38 = 80 bytes. The two frame records both belong to the first
    // profile, as the second has none.
    EXPECT_EQ(full, 4 + 2 * (8 + 8 + 8 + 1 + 1 + 4 + 4 + 4) + 2 * LensPersModel::kRecordSize);

    LensStore store;
    store.deserialize(&s);
    ASSERT_EQ(store.profiles.size(), 2u);
    // The numeric key becomes decimal text in the map.
    const auto& read = store.profiles.at("42");
    // The file holds hashes instead of names, so after reading, the name fields contain the hash
    // as text and the original spelling cannot be recovered.
    EXPECT_EQ(read->lensName, hashOf("EF24-105mm f/4L IS USM"));
    EXPECT_EQ(read->makerName, hashOf("Canon"));
    EXPECT_TRUE(read->isFisheye);
    EXPECT_FLOAT_EQ(read->sensorFormatFactor, 1.6f);
    EXPECT_EQ(read->lensId, 7);
    ASSERT_EQ(read->frames.size(), 2u);
    EXPECT_EQ(read->frames[1]->focLen, 105.0f);
    EXPECT_EQ(read->frames[1]->distortion.radial1, -0.2f);
    // frame() does not set this field, so the value is the default of the model, kept through
    // writing and reading.
    EXPECT_EQ(read->frames[1]->vignette.imageCenterX, 0.5f);
    // As text "42" sorts before "7", although the number is larger. Lookups that walk the map
    // follow this order.
    EXPECT_EQ(store.profiles.begin()->first, "42");  // text order of the keys

    // Every cut of the file reads only what lies before the cut.
    std::vector<uint8_t> bytes(s.data(), s.data() + full);
    // A step of 7 makes cuts land inside fields as well as between them: the cut at 7 bytes splits
    // the first key, which spans bytes 4 to 11. The cut at 0 gives an empty stream.
    for (uint64_t cut = 0; cut < full; cut += 7) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
        FStream t(part.data(), cut);
        store.deserialize(&t);
        EXPECT_LE(t.position(), cut);
    }

    // A count of zero or below must also clear whatever the store held from earlier reads.
    for (int32_t count : {0, -5}) {
        FStream e;
        e.put<int32_t>(count);
        e.rewind();
        store.deserialize(&e);
        EXPECT_TRUE(store.profiles.empty());
    }

    // A frame count far beyond the data is read up to the end only.
    FStream lying;
    lying.put<int32_t>(1);
    lying.put<uint64_t>(1);
    profile("X", "Y", -1).serialize(&lying);
    // In a profile without frames the last four bytes are the frame count. This sets it to
    // 2147483647, so a reader that trusted it would loop or allocate far beyond the data.
    std::memcpy(lying.data() + lying.length() - 4, "\xff\xff\xff\x7f", 4);
    lying.rewind();
    store.deserialize(&lying);
    // The profile itself is kept, just without frames.
    ASSERT_EQ(store.profiles.size(), 1u);
    EXPECT_TRUE(store.profiles.begin()->second->frames.empty());
}

TEST(LensStore, InterpolationPicksTheFramesAroundTheShot) {
    // The tags 1, 2 and 3 identify the frames. Two share 50 mm and differ only in focus distance,
    // so the choice by focal length and the choice by distance can be told apart.
    auto p = profile("m", "l", -1, {frame(24, 1, 4, 1.0f), frame(50, 1, 4, 2.0f), frame(50, 5, 4, 3.0f)});
    LensModelCommon out;
    // Below the smallest focal length: the smallest frame alone.
    ASSERT_TRUE(p.calcParams(LCPCorrectionMode_Distortion, 10, 0, 0, &out, nullptr, nullptr));
    EXPECT_FLOAT_EQ(out.radial1, 1.0f);
    // Above the largest: the largest alone; with focus distance 0 the smaller distance below.
    ASSERT_TRUE(p.calcParams(LCPCorrectionMode_Distortion, 80, 0, 0, &out, nullptr, nullptr));
    EXPECT_FLOAT_EQ(out.radial1, 2.0f);
    // Between 24 and 50: logarithmic weight, the larger distance above.
    ASSERT_TRUE(p.calcParams(LCPCorrectionMode_Distortion, 35, 0, 0, &out, nullptr, nullptr));
    // The weight of the 24 mm frame is ln(50/35) / ln(50/24), about 0.486, so the result is 0.486
    // * 1 + 0.514 * 3, about 2.028.
    const float w = float((std::log(50.0) - std::log(35.0)) / (std::log(50.0) - std::log(24.0)));
    EXPECT_NEAR(out.radial1, w * 1.0f + (1 - w) * 3.0f, 1e-5);
    // At 50 with a distance between the two frames: the distance weight alone.
    ASSERT_TRUE(p.calcParams(LCPCorrectionMode_Distortion, 50, 2, 0, &out, nullptr, nullptr));
    // Here ln(5/2) / ln(5) is about 0.569, which gives 0.569 * 2 + 0.431 * 3, about 2.431.
    const float wd = float((std::log(5.0) - std::log(2.0)) / (std::log(5.0) - std::log(1.0)));
    EXPECT_NEAR(out.radial1, wd * 2.0f + (1 - wd) * 3.0f, 1e-5);
    // The reciprocal series of the merged radial terms.
    EXPECT_NEAR(out.invSeries[0], -out.radial1, 1e-6);

    // Without frames there is nothing to choose from, and the return value reports it.
    EXPECT_FALSE(profile("m", "l", -1).calcParams(LCPCorrectionMode_Vignette, 50, 0, 0, &out, nullptr, nullptr));
    auto disabled = frame(50, 1, 4, 1.0f);
    // A disabled model does not count for its mode, even when its frame matches the focal length
    // exactly.
    disabled->distortion.disabled = true;
    EXPECT_FALSE(profile("m", "l", -1, {disabled}).calcParams(LCPCorrectionMode_Distortion, 50, 0, 0, &out, nullptr, nullptr));
}

TEST(ImageLens, LookupByNamesHashesLensIdAndMaker) {
    // canonizeName changes its argument in place, so the lambda gives it a local string to work
    // on. Only lower-case letters and digits remain in the two results.
    EXPECT_EQ([] { std::string s = "NIKON CORPORATION"; ImageLens::canonizeName(s); return s; }(), "nikoncorporation");
    EXPECT_EQ([] { std::string s = "EF24-105mm f/4L IS USM"; ImageLens::canonizeName(s); return s; }(), "ef24105mmf4lisusm");

    FStream s;
    // Keys 2 to 4 share one lens name, so only the lens id or the maker can separate them.
    writeDatabase(s, {{1, profile("Canon", "Canon PowerShot G12", -1)},
                      {2, profile("NIKON", "AF-S 50mm f/1.8G", 11)},
                      {3, profile("NIKON CORPORATION", "AF-S 50mm f/1.8G", -1)},
                      {4, profile("Sigma", "AF-S 50mm f/1.8G", 12)}});
    LensStore* store = LensStore::getInstance();
    store->deserialize(&s);

    // Empty lens fields search make + model.
    auto fixedLens = ImageLens::getLensProfile("Canon", "PowerShot G12", "", "", "", -1);
    ASSERT_TRUE(fixedLens);
    // Comparing pointers shows that the lookup hands out the store's own object. Make and model
    // joined match the stored lens name once spaces and case are gone.
    EXPECT_EQ(fixedLens, store->profiles.at("1"));
    // The lensId filter wins over the order.
    EXPECT_EQ(ImageLens::getLensProfile("Sigma", "x", "", "", "AF-S 50mm f/1.8G", 12), store->profiles.at("4"));
    // Maker preference through make + "CORPORATION".
    EXPECT_EQ(ImageLens::getLensProfile("NIKON", "D850", "", "", "AF-S 50mm f/1.8G", -1), store->profiles.at("2"));
    // No maker fits here, so the lens name alone decides and the lowest of the three keys is
    // returned.
    EXPECT_EQ(ImageLens::getLensProfile("Pentax", "K-3", "", "", "AF-S 50mm f/1.8G", -1), store->profiles.at("2"));
    // The maker is known but the lens is not, and a maker match alone is not enough.
    EXPECT_FALSE(ImageLens::getLensProfile("Canon", "EOS 5D", "", "", "EF 85mm", -1));

    QuarnelExifData record;
    record.cameraName = "Canon";
    record.cameraModel = "PowerShot G12";
    ImageLens::loadLensCorrectionInfo(record);  // found: both mappers are built
    ASSERT_TRUE(record.lensCorrection.mapper);
    ASSERT_TRUE(record.lensCorrection.mapperAlt);
    // Without focal lengths the mappers leave the picture as it is.
    float x = 10, y = 20;
    record.lensCorrection.mapper->correctDistortion(x, y, 1.0f);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    // The profile has no frames and the record no focal length, yet both mappers exist and act as
    // the identity, so callers need no separate case.
    EXPECT_EQ(record.lensCorrection.mapperAlt->calcVignetteFac(0, 0), 1.0f);
    // The instance outlives this test, and leftover profiles would affect later lookups.
    store->profiles.clear();
}

TEST(ImageLens, CropFactorsAndLensInfoWithoutTags) {
    EXPECT_FLOAT_EQ(ImageLens::getCropFactor("Canon", "EOS 5D Mark II"), 1.0f);
    EXPECT_FLOAT_EQ(ImageLens::getCropFactor("Canon", "EOS-1D"), 1.29f);
    EXPECT_FLOAT_EQ(ImageLens::getCropFactor("Canon", "EOS 1D"), 1.29f);
    EXPECT_FLOAT_EQ(ImageLens::getCropFactor("Leica", "M9"), 1.0f);

    std::string lens = "keep";
    float focal = 50, focal35 = -1, dist = 0, fnum = 2;
    int id = 3;
    // Null metadata is refused before anything is derived, so focal35 keeps its -1.
    EXPECT_FALSE(ImageLens::getLensInfo(nullptr, "Canon", "EOS-1D", lens, focal, focal35, dist, fnum, id));
    EXPECT_EQ(focal35, -1);
    Exiv2::ExifData none;
    ASSERT_TRUE(ImageLens::getLensInfo(&none, "Canon", "EOS-1D", lens, focal, focal35, dist, fnum, id));
    // With no tag to read, the equivalent focal length is derived from the crop factor: 50 * 1.29
    // = 64.5.
    EXPECT_FLOAT_EQ(focal35, 64.5f);
    // dist is both input and output. The three results in this test fit 0.01 * 10^(d / 40): 0
    // gives 0.01, 80 gives 1 and 240 gives 10000. It is set again before each call because the
    // previous one overwrote it.
    EXPECT_FLOAT_EQ(dist, 0.01f);
    EXPECT_EQ(lens, "keep");
    EXPECT_EQ(id, 3);
    dist = 80;
    ImageLens::getLensInfo(&none, "Canon", "EOS-1D", lens, focal, focal35, dist, fnum, id);
    EXPECT_FLOAT_EQ(dist, 1.0f);
    dist = 240;
    ImageLens::getLensInfo(&none, "Canon", "EOS-1D", lens, focal, focal35, dist, fnum, id);
    EXPECT_FLOAT_EQ(dist, 10000.0f);
}

TEST(ImageLens, AutoDistortionMapsAndRecoversItsOwnAmount) {
    float ox, oy;
    // The centre of the picture is a fixed point whatever the amount and scale.
    ImageLens::getAutoLensDistortion(100, 60, 0.4f, 0.9f, 50, 30, ox, oy);
    EXPECT_NEAR(ox, 50, 1e-4);
    EXPECT_NEAR(oy, 30, 1e-4);
    ImageLens::getAutoLensDistortion(3, 2, 0.5f, 1.0f, 0, 0, ox, oy);
    // Both offsets are divided by the width, not each by its own side. For this corner the radius
    // over D is 0.5, so t = 0.75 and atan(t) / t is about 0.858, giving ox of about 0.213 and oy
    // of about 0.142.
    const float dx = -0.5f, dy = -1.0f / 3, D = std::sqrt(1 + 4.0f / 9), t = 1.5f * std::sqrt(dx * dx + dy * dy) / D;
    EXPECT_NEAR(ox, (dx * std::atan(t) / t + 0.5f) * 3, 1e-5);
    EXPECT_NEAR(oy, (dy * std::atan(t) / t + 1.0f / 3) * 3, 1e-5);

    // A picture with structure out to its borders, distorted by the model itself.
    const int W = 128, H = 96;
    auto reference = std::make_shared<_ImageData<PixelRGB<float>>>(Size(W, H), ImageDataColorProfileType_KelvraRGB);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The different periods in x and y give the comparison detail in both directions, and
            // the values stay between 0 and 1.
            const float v = 0.5f + 0.25f * std::sin(x * 0.35f) + 0.25f * std::cos(y * 0.3f);
            reference->at(x, y) = {v, v * 0.9f, v * 0.8f};
        }
    auto distorted = std::make_shared<_ImageData<PixelRGB<float>>>(Size(W, H), ImageDataColorProfileType_KelvraRGB);
    // The inverse road: find for each point the source the model would map it to.
    const float amount = 0.3f, scale = 0.946f;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float sx = float(x), sy = float(y);
            // Fixed-point iteration: starting at the target, the guess moves by the remaining
            // error until the model maps (sx, sy) onto (x, y).
            for (int it = 0; it < 30; ++it) {
                float mx, my;
                ImageLens::getAutoLensDistortion(W, H, amount, scale, sx, sy, mx, my);
                sx += float(x) - mx;
                sy += float(y) - my;
            }
            // The nearest pixel is taken without interpolation, and the clamp repeats the border
            // where the source falls outside the picture.
            const int ix = std::clamp(int(std::lround(sx)), 0, W - 1), iy = std::clamp(int(std::lround(sy)), 0, H - 1);
            distorted->at(x, y) = reference->at(ix, iy);
        }
    // Starting values outside the expected range show that both outputs are really written.
    float a = -1, s = -1;
    ImageLens::estimateAutoLensDistortion(distorted, reference, a, s, nullptr);
    EXPECT_NEAR(a, amount, 0.01f);
    EXPECT_NEAR(s, scale, 0.013f);
    // The small copies a caller may keep in place of the pictures give the same bits.
    const auto [small, smallReference] = ImageLens::distortionComparisonPair(distorted, reference);
    ASSERT_TRUE(small && smallReference);
    // Both sides are halved, from 128 x 96.
    EXPECT_EQ(small->size(), Size(64, 48));
    EXPECT_EQ(smallReference->size(), small->size());
    float smallA = -1, smallS = -1;
    ImageLens::estimateAutoLensDistortion(small, smallReference, smallA, smallS, nullptr);
    // Exact equality is required, so a caller may drop the full pictures and still get an
    // identical estimate later.
    EXPECT_EQ(smallA, a);
    EXPECT_EQ(smallS, s);
    // Without a reference there is no pair to reduce, and the picture itself is handed back.
    EXPECT_EQ(ImageLens::distortionComparisonPair(distorted, nullptr).first, distorted);

    // The marker value 7 shows that the estimate leaves its outputs alone when there is no
    // reference.
    a = 7;
    ImageLens::estimateAutoLensDistortion(distorted, nullptr, a, s, nullptr);
    EXPECT_EQ(a, 7);
    // The flag is set before the call, so the estimate must notice it and throw. The last check
    // then shows that the amount was not overwritten on the way out.
    auto cancel = std::make_shared<bool>(true);
    auto status = std::make_shared<ImageProcessingStatus>(cancel);
    EXPECT_THROW(ImageLens::estimateAutoLensDistortion(distorted, reference, a, s, status),
                 ImageProcessingStatus::cancelException);
    EXPECT_EQ(a, 7);
}
