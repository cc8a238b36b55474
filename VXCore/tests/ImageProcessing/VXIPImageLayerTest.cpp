#include <functional>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <vexa/effects/Effect.h>
#include <vexa/effects/Parameter.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/layers/AdjustmentLayer.h>

#include "VXCore/ImageProcessing/VXDCPHelper.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer+Additional.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/ImageProcessing/VXImageReader.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPImageLayer.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPLayerFirst.h"
#include "VXCore/Model/Entities/VXLayerState.h"
#include "VXCore/tests/ImageProcessing/LayerFixture.h"
#include "VXCore/tests/support/ExifJpeg.h"

using namespace vxtest;
namespace fs = std::filesystem;

namespace {

// An image layer whose picture counts as raw.
class RawImageLayer : public VXIPImageLayer {
public:
    static std::shared_ptr<RawImageLayer> create() { return make<RawImageLayer>(std::make_shared<vexa::AdjustmentLayer>()); }
    bool isRaw() const override { return true; }

protected:
    friend class VXIPLayer;
    using VXIPImageLayer::VXIPImageLayer;
};

// A 4 × 4 picture whose camera record is the given one.
std::shared_ptr<vexa::Image> pictureWith(const vexa::QuarnelExifData& exif) {
    auto metadata = std::make_shared<vexa::ImageMetadata>();
    metadata->exif = exif;
    const auto pixels = std::make_shared<const vexa::ImageData>(vexa::Size{4, 4}, vexa::PixelRGB<float>{0.5f, 0.5f, 0.5f},
                                                                vexa::ImageDataColorProfileType_sRGB);
    return std::make_shared<vexa::Image>(std::make_shared<const vexa::ImageSource>(pixels, metadata));
}

vexa::QuarnelExifData camera(const std::string& name, const std::string& model, bool raw) {
    vexa::QuarnelExifData exif;
    exif.cameraName = name;
    exif.cameraModel = model;
    exif.isRaw = raw;
    return exif;
}

// The library's raw develop effect as far as the camera profile goes: one "Texture" parameter.
class ProfileEffect : public vexa::Effect {
public:
    ProfileEffect() : vexa::Effect(kVXRawDevelopEffectIdentifier) { setParametersDefault(); }
    bool processImage(vexa::EffectCallContext&) override { return true; }
    std::vector<vexa::Parameter> getDefaultParameters() const override {
        return {vexa::Parameter("Texture", 0.f, 1.f, 0.f, false)};
    }
};

// Image layers under the processor, with the shipped catalogue.
class ImageLayerTest : public LayerFixture {
protected:
    void SetUp() override {
        const char* source = std::getenv("VX_SOURCE_DIR");
        if (!source) GTEST_SKIP() << "VX_SOURCE_DIR is not set";
        fs::copy_file(fs::path(source) / "Resources" / "EffectsInfo.plist", folders_.resources() / "EffectsInfo.plist");
        LayerFixture::SetUp();
    }
    template <class L>
    std::shared_ptr<L> underProcessor(std::shared_ptr<L> layer) {
        layer->setName("Image");
        layer->setParent(processor_);
        processor_->topLayers.push_back(layer);
        endPass();
        return layer;
    }
};

}  // namespace

TEST_F(ImageLayerTest, DevelopLayerIsMadeHiddenFirstWithoutAStep) {
    auto image = underProcessor(VXIPImageLayer::initWithDefaultSettings());
    const auto before = steps().size();
    const auto develop = image->developLayer();
    ASSERT_TRUE(develop);
    EXPECT_TRUE(VXIPLayerAdditional::isDevelopLayer(*develop));
    EXPECT_TRUE(develop->hidden());
    EXPECT_EQ(image->subLayers().front(), develop);
    EXPECT_EQ(image->developLayer(), develop);
    EXPECT_EQ(image->subLayers().size(), 1u);
    EXPECT_EQ(steps().size(), before);
    EXPECT_FALSE(image->isAdjustmentLayer());
    EXPECT_TRUE(image->hasVelmoraDefaultDCP());

    auto grandchild = named("Inner");
    auto child = named("Child");
    child->addLayer(grandchild);
    develop->addLayer(child);
    EXPECT_TRUE(VXIPLayerAdditional::isDevelopLayerOrDescendant(*grandchild));
    EXPECT_FALSE(VXIPLayerAdditional::isDevelopLayerOrDescendant(*image));
}

TEST_F(ImageLayerTest, ListOperationsKeepTheDevelopLayerFirst) {
    auto image = underProcessor(VXIPImageLayer::initWithDefaultSettings());
    const auto develop = image->developLayer();
    develop->setHidden(false);
    const auto a = named("A"), b = named("B");
    image->setLayers({a, b});
    EXPECT_EQ(image->subLayers(), (VXIPLayer::Layers{develop, a, b}));
    EXPECT_TRUE(develop->hidden());

    auto incoming = named("Incoming", kVXDevelopAdjustmentLayerIdentifier);
    incoming->setAmount(0.3);
    const auto c = named("C");
    image->setLayers({incoming, c});
    EXPECT_EQ(image->subLayers(), (VXIPLayer::Layers{develop, c}));
    EXPECT_DOUBLE_EQ(develop->amount(), 0.3);

    const auto d = named("D");
    image->addLayers({named("Another", kVXDevelopAdjustmentLayerIdentifier), d});
    EXPECT_EQ(image->subLayers(), (VXIPLayer::Layers{develop, c, d}));
}

TEST_F(ImageLayerTest, RemovingTheRawDevelopLayerResetsAndHidesIt) {
    auto raw = underProcessor<VXIPImageLayer>(RawImageLayer::create());
    const auto develop = raw->developLayer();
    develop->setHidden(false);
    develop->setAmount(0.5);
    endPass();
    const auto before = steps().size();
    raw->removeLayer(develop);
    EXPECT_EQ(raw->subLayers().front(), develop);
    EXPECT_TRUE(develop->hidden());
    EXPECT_DOUBLE_EQ(develop->amount(), 1.0);
    const auto after = steps();
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_EQ(after.back().first, develop->name() + ": Deleted");

    auto plain = VXIPImageLayer::initWithDefaultSettings();
    const auto plainDevelop = plain->developLayer();
    plain->removeLayer(plainDevelop);
    EXPECT_TRUE(plain->subLayers().empty());
}

TEST_F(ImageLayerTest, FirstLayerBorrowsNothingWithoutAProcessor) {
    auto first = VXIPLayerFirst::initWithDefaultSettings();
    const auto own = named("Own");
    first->addLayer(own);
    EXPECT_FALSE(first->developLayer());
    EXPECT_EQ(first->visibleLayers(), (VXIPLayer::Layers{own}));
    EXPECT_TRUE(first->needSaveLensToPreset());
}

TEST_F(ImageLayerTest, ChangedDodgeAndBurnLayerIsWrittenAsANewOne) {
    const auto fresh = VXIPEffectsProvider::sharedEffectsProvider().makeAdjustmentLayerWithIdentifier(kVXDodgeBurnAdjustmentLayerIdentifier);
    ASSERT_TRUE(fresh);
    const auto changed = VXIPEffectsProvider::sharedEffectsProvider().makeAdjustmentLayerWithIdentifier(kVXDodgeBurnAdjustmentLayerIdentifier);
    auto extra = named("Extra");
    extra->addEffect(effect(1));
    (*(*extra->effects())[0]->parameters())[0]->setValue(3);
    changed->addLayer(extra);
    ASSERT_TRUE(changed->hasChanges());
    // Every new layer's overlay sublayer has a UUID of its own; the rest is the same.
    const std::function<ns::Value(const ns::Value&)> withoutUUIDs = [&](const ns::Value& v) -> ns::Value {
        if (const auto* d = v.asDictionary()) {
            ns::Dictionary out;
            for (const auto& [key, value] : *d)
                if (key != "LayerUUID") out[key] = withoutUUIDs(value);
            return out;
        }
        if (const auto* a = v.asArray()) {
            ns::Array out;
            for (const auto& e : *a) out.push_back(withoutUUIDs(e));
            return out;
        }
        return v;
    };
    EXPECT_EQ(withoutUUIDs(changed->serialize()), withoutUUIDs(fresh->serialize()));
    EXPECT_TRUE(VXIPLayerAdditional::isDodgeBurnLayer(*changed));
    EXPECT_FALSE(VXIPLayerAdditional::isDodgeBurnOverlayLayer(*changed));
}

TEST_F(ImageLayerTest, StateAppliedToARawPictureKeepsItsDevelopLayer) {
    auto raw = underProcessor<VXIPImageLayer>(RawImageLayer::create());
    const auto develop = raw->developLayer();
    develop->setHidden(false);
    develop->setAmount(0.5);
    raw->addLayer(named("Extra"));

    auto state = VXLayerState::initWithLayer(*VXIPLayer::initWithDefaultSettings());
    raw->setState(state);
    EXPECT_EQ(raw->subLayers(), (VXIPLayer::Layers{develop}));
    EXPECT_TRUE(develop->hidden());
    EXPECT_DOUBLE_EQ(develop->amount(), 1.0);
    ASSERT_EQ(state->subLayersStates().size(), 1u);
    EXPECT_EQ(state->subLayersStates()[0]->layerIdentifier(), std::string(kVXDevelopAdjustmentLayerIdentifier));
}

TEST_F(ImageLayerTest, DictionaryCachesEachReferencedFileOnce) {
    const fs::path file = folders_.root() / "texture.png";
    std::ofstream(file) << "pixels";
    const auto copy = processor_->manager->updateCacheTextureWithPath(file.string());  // as a texture load does
    ASSERT_TRUE(copy);
    auto sub = named("Tex", "Texture");
    auto e = effect(2);
    for (std::size_t i = 0; i < 2; ++i)
        (*e->parameters())[i]->setOptionalData(std::make_shared<const ns::Value>(file.string()), VXParameterOptionalDataFilePath);
    sub->addEffect(e);
    layer_->addLayer(sub);
    const ns::Dictionary out = layer_->serialize();
    const auto* cached = ns::find(out, "CachedResources");
    ASSERT_TRUE(cached && cached->asDictionary());
    ASSERT_EQ(cached->asDictionary()->size(), 1u);
    EXPECT_EQ(cached->asDictionary()->begin()->first, file.string());
    EXPECT_EQ(cached->asDictionary()->begin()->second.stringValue(), *copy);
}

TEST_F(ImageLayerTest, CameraRecordComesFromThePictureOrAgainFromItsFile) {
    const std::string file = writeJpegWithExif(folders_.root() / "shot.jpg", 1, "2017:06:15 10:00:00");
    ASSERT_EQ(VXImageReader::readQuarnelExif(file).isoSpeed, 400.0f);
    struct Case {
        const char* what;
        float iso, fNumber, focal;
        bool withFile;
        double expectedIso;
    };
    for (const Case& c : {Case{"no shooting data", -1, -1, -1, true, 400}, Case{"focal length 0", -1, -1, 0, true, -1},
                          Case{"ISO known", 100, -1, -1, true, 100}, Case{"f-number known", -1, 4, -1, true, -1},
                          Case{"no source file", -1, -1, -1, false, -1}}) {
        SCOPED_TRACE(c.what);
        vexa::QuarnelExifData exif = camera("Quarnel", "Q1", false);
        exif.isoSpeed = c.iso;
        exif.fNumber = c.fNumber;
        exif.focalLen = c.focal;
        const auto layer = VXIPImageLayer::initWithImage(pictureWith(exif));
        ASSERT_TRUE(layer);
        if (c.withFile) layer->setSourceTextureURL(ns::URL::fileURLWithPath(file));
        const auto info = layer->exifInfo();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->isoSpeed, c.expectedIso);
        EXPECT_EQ(info->cameraName, c.withFile && c.expectedIso == 400 ? "" : "Quarnel");
    }
}

TEST_F(ImageLayerTest, CameraRecordIsKeptUntilUpdateAndGivesTheRawFlag) {
    auto raw = underProcessor(VXIPImageLayer::initWithImage(pictureWith(camera("Quarnel", "Q1", true))));
    ASSERT_TRUE(raw);
    EXPECT_TRUE(raw->isRaw());
    VXExifInfo other;
    other.cameraName = "Set";
    raw->setExifInfo(other);
    EXPECT_EQ(raw->exifInfo()->cameraName, "Set");
    EXPECT_FALSE(raw->isRaw());
    raw->update();
    EXPECT_EQ(raw->exifInfo()->cameraName, "Quarnel");
    EXPECT_TRUE(raw->isRaw());

    // No picture: no record, not raw, and the first layer has nothing to borrow.
    const auto plain = VXIPImageLayer::initWithDefaultSettings();
    EXPECT_FALSE(plain->exifInfo());
    EXPECT_FALSE(plain->isRaw());
    EXPECT_FALSE(VXIPLayerFirst::initWithDefaultSettings()->exifInfo());
}

TEST_F(ImageLayerTest, FirstLayerBorrowsTheInitialLayersRecordAndDevelopLayer) {
    struct WithInitial : TestProcessor {
        std::shared_ptr<VXIPLayer> initial;
        std::shared_ptr<VXIPLayer> initialLayer() const override { return initial; }
    };
    const auto processor = std::make_shared<WithInitial>();
    const auto initial = VXIPImageLayer::initWithImage(pictureWith(camera("Quarnel", "Q1", true)));
    ASSERT_TRUE(initial);
    initial->setParent(processor);
    processor->initial = initial;
    const auto first = VXIPLayerFirst::initWithDefaultSettings();
    first->setParent(processor);
    const auto own = named("Own");
    first->addLayer(own);

    ASSERT_TRUE(first->exifInfo());
    EXPECT_EQ(first->exifInfo()->cameraModel, "Q1");
    EXPECT_FALSE(first->isRaw());
    const auto develop = initial->developLayer();
    ASSERT_TRUE(develop);
    EXPECT_EQ(first->developLayer(), develop);
    EXPECT_EQ(first->visibleLayers(), (VXIPLayer::Layers{develop, own}));

    // A layer over the original picture shows the processor's picture: it answers its record and
    // is raw with it, following a new picture; the initial layer itself does not ask itself.
    const auto original = VXIPImageLayer::initWithDefaultSettings();
    original->setParent(processor);
    ASSERT_TRUE(original->exifInfo());
    EXPECT_EQ(original->exifInfo()->cameraModel, "Q1");
    EXPECT_TRUE(original->isRaw());
    const auto plain = VXIPImageLayer::initWithImage(pictureWith(camera("Quarnel", "Q2", false)));
    plain->setParent(processor);
    processor->initial = plain;
    EXPECT_EQ(original->exifInfo()->cameraModel, "Q2");
    EXPECT_FALSE(original->isRaw());
    const auto bare = VXIPImageLayer::initWithDefaultSettings();
    bare->setParent(processor);
    processor->initial = bare;
    EXPECT_FALSE(bare->exifInfo());
    EXPECT_FALSE(original->exifInfo()) << "an initial layer without a picture has no record to give";
}

TEST_F(ImageLayerTest, DefaultCameraProfileFillsOnlyAnEmptyProfile) {
    const ns::Dictionary record{{VXParameterOptionalDataPathKey, "/profiles/Quarnel Q1.dcp"}};
    VXDCPHelper::setAsDefaultDcpInfo(record, "Quarnel", "Q1");
    const auto developWithProfile = [](const std::optional<std::string>& path) {
        auto develop = named("Develop", kVXDevelopAdjustmentLayerIdentifier);
        auto inner = named("Raw");
        inner->addEffect(VXIPEffect::initWithCppEffect(std::make_shared<ProfileEffect>()));
        develop->addLayer(inner);
        if (path)
            VXIPImageLayer::dcpParamFromDevelopLayer(develop)->setOptionalData(
                std::make_shared<const ns::Value>(ns::Dictionary{{VXParameterOptionalDataPathKey, *path}}),
                VXParameterOptionalDataFileRecord);
        return develop;
    };
    const auto image = VXIPImageLayer::initWithImage(pictureWith(camera("Quarnel", "Q1", true)));
    ASSERT_TRUE(image);

    for (const auto& start : {std::optional<std::string>(), std::optional<std::string>("")}) {
        const auto develop = developWithProfile(start);
        image->applyDefaultDcpToDevelopLayer(develop);
        const auto p = VXIPImageLayer::dcpParamFromDevelopLayer(develop);
        ASSERT_TRUE(p && p->optionalData());
        EXPECT_EQ(*p->optionalData(), ns::Value(record));
        EXPECT_EQ(p->optionalDataType(), uint64_t(VXParameterOptionalDataFileRecord));
    }
    const auto own = developWithProfile("/mine.dcp");
    image->applyDefaultDcpToDevelopLayer(own);
    EXPECT_EQ(ns::find(*VXIPImageLayer::dcpParamFromDevelopLayer(own)->optionalData()->asDictionary(),
                       VXParameterOptionalDataPathKey)
                  ->stringValue(),
              "/mine.dcp");

    // Another camera, or no picture at all, has no default.
    for (const auto& other : {VXIPImageLayer::initWithImage(pictureWith(camera("Quarnel", "Q2", true))),
                              VXIPImageLayer::initWithDefaultSettings()}) {
        const auto develop = developWithProfile(std::nullopt);
        other->applyDefaultDcpToDevelopLayer(develop);
        EXPECT_FALSE(VXIPImageLayer::dcpParamFromDevelopLayer(develop)->optionalData());
    }
}

TEST_F(ImageLayerTest, TheCamerasDefaultProfileReachesTheShippedDevelopLayer) {
    // The catalogue's develop layer of a raw picture (with raw effects, as the layered editors
    // make them) carries the raw develop effect itself, the lens correction in its sublayer.
    const ns::Dictionary record{{VXParameterOptionalDataPathKey, "/profiles/Quarnel Q1.dcp"}};
    VXDCPHelper::setAsDefaultDcpInfo(record, "Quarnel", "Q1");
    const bool rawEffects = VXIPEffectsProvider::replaceEffectIDIntoRawID();
    VXIPEffectsProvider::setReplaceEffectIDIntoRawID(true);
    const auto image = VXIPImageLayer::initWithImage(pictureWith(camera("Quarnel", "Q1", true)));
    const auto develop = image ? image->developLayer() : nullptr;
    VXIPEffectsProvider::setReplaceEffectIDIntoRawID(rawEffects);
    ASSERT_TRUE(image);
    ASSERT_TRUE(develop);
    const auto p = VXIPImageLayer::dcpParamFromDevelopLayer(develop);
    ASSERT_TRUE(p) << "the develop layer's own raw develop effect holds the profile";
    ASSERT_TRUE(p->optionalData());
    EXPECT_EQ(*p->optionalData(), ns::Value(record));
    EXPECT_FALSE(image->hasVelmoraDefaultDCP());
}
