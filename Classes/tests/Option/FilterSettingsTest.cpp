// The settings objects that the filter panels and the canvas share in the filter modes, and the
// dodge-and-burn mask's reset by presets.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/ToolSettings/VXDodgeBurnSettings.h"
#include "Classes/Service/Services/ToolSettings/VXFilterSettings.h"
#include "Classes/tests/support/HeardNotifications.h"
#include "Platform/VXClasses/VXObject.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"

namespace {

// Searches the list in order and returns the first match, or null when there is none. An effect
// that reports no parameters at all gives an empty list through value_or, so it also ends in null.
// The identifier is itself optional, so the name is wrapped before the comparison and a parameter
// without an identifier cannot match.
std::shared_ptr<VXIPParameter> parameterOf(const VXIPEffect& effect, const std::string& identifier) {
    for (const auto& p : effect.parameters().value_or(VXIPEffect::Parameters{}))
        if (p->identifier() == std::optional<std::string>(identifier)) return p;
    return nullptr;
}

TEST(FilterSettings, TheVignetteCropModeIsTruncatedOrNotFound) {
    VXVignetteSettings vignette;
    // With no effect set, INT64_MAX stands for not found, so a caller must test for it before
    // using the result as a mode.
    EXPECT_EQ(vignette.cropMode(), INT64_MAX);
    auto effect = VXIPEffect::initWithIdentifier("VEXAVignetteEffect");
    ASSERT_TRUE(effect);
    vignette.setEffect(effect);
    auto cropMode = parameterOf(*effect, "CropMode");
    ASSERT_TRUE(cropMode);
    // Cutting off 10.9 gives 10, where rounding would give 11, so the check below tells the two
    // apart.
    cropMode->setValue(10.9);
    EXPECT_EQ(vignette.cropMode(), 10);
    // An effect without the parameter answers as none does.
    auto rays = VXIPEffect::initWithIdentifier("VEXASunLightRaysEffect");
    vignette.setEffect(rays);
    EXPECT_EQ(vignette.cropMode(), 9223372036854775807);

    // The listener is made for the rays effect's identity, and before setOffset, so the count of 1
    // shows that the post names the effect set last and not the settings object.
    apptest::Heard heard(vxIdentity(rays.get()), {kVXVignetteOffsetNotification});
    vignette.setOffset({3, 4});
    EXPECT_EQ(vignette.offset(), (ns::Point{3, 4}));
    EXPECT_EQ(heard[kVXVignetteOffsetNotification], 1);
}

TEST(FilterSettings, HandlesNameTheirParametersAndAnswerNothingOnceTheEffectIsGone) {
    VXSunLightRaysSettings rays;
    auto raysEffect = VXIPEffect::initWithIdentifier("VEXASunLightRaysEffect");
    rays.setEffect(raysEffect);
    ASSERT_TRUE(rays.horizontalShift() && rays.verticalShift());
    EXPECT_EQ(*rays.horizontalShift()->identifier(), "X");
    EXPECT_EQ(*rays.verticalShift()->identifier(), "Y");

    auto gradientEffect = VXIPEffect::initWithIdentifier("VEXAAdjustableGraduatedEffect");
    ASSERT_TRUE(gradientEffect);
    auto layer = VXIPLayer::initWithDefaultSettings();
    {
        // The inner scope ends this settings object before the effect is released further down, so
        // that only `bicolour` could still be holding on to it.
        VXAdjustableGradientSettings gradient;
        gradient.setEffect(gradientEffect);
        gradient.setLayer(layer);
        const VXLinearGradientOrientationSettingsProtocol& handles = gradient;
        ASSERT_TRUE(handles.rotation() && handles.horizontalShift() && handles.verticalShift() && handles.blend());
        EXPECT_EQ(*handles.blend()->identifier(), "Blend");
        EXPECT_EQ(gradient.paramDict().size(), gradientEffect->parameters()->size());
        EXPECT_EQ(gradient.layer(), layer);
    }

    // The settings hold neither the effect nor the layer.
    VXBiColorSettings bicolour;
    bicolour.setEffect(gradientEffect);
    bicolour.setLayer(layer);
    // The test gives up its own shared pointers here. Were the settings to own either object,
    // effect() or layer() would still return it below.
    gradientEffect.reset();
    layer.reset();
    EXPECT_EQ(bicolour.effect(), nullptr);
    EXPECT_EQ(bicolour.layer(), nullptr);
    EXPECT_TRUE(bicolour.paramDict().empty());
    EXPECT_EQ(bicolour.rotation(), nullptr);
    EXPECT_EQ(bicolour.blend(), nullptr);
}

TEST(FilterSettings, EveryHotSpotIsPostedEvenTheSameOne) {
    VXPipetSettings pipette;
    auto effect = VXIPEffect::initWithIdentifier("VEXAVignetteEffect");
    pipette.setEffect(effect);
    apptest::Heard heard(vxIdentity(effect.get()), {kVXPipetHotSpotNotification});
    // The same point twice must count as two posts, so setHotSpot may not skip an unchanged value.
    pipette.setHotSpot({10, 20});
    pipette.setHotSpot({10, 20});
    EXPECT_EQ(heard[kVXPipetHotSpotNotification], 2);
    EXPECT_EQ(pipette.hotSpot(), (ns::Point{10, 20}));
    EXPECT_FALSE(pipette.hotSpotColor());
    pipette.setHotSpotColor(QColor(Qt::red));
    EXPECT_EQ(pipette.hotSpotColor(), QColor(Qt::red));
}

TEST(DodgeBurnSettings, OnlyAPresetOfThisDocumentResetsTheMask) {
    // This document: the dodge-and-burn layer under a layer of its own tree.
    auto root = VXIPLayer::initWithDefaultSettings();
    auto dodgeBurn = VXIPLayer::initWithDefaultSettings();
    auto sibling = VXIPLayer::initWithDefaultSettings();
    root->addLayer(dodgeBurn);
    root->addLayer(sibling);
    // Another window's layer.
    auto elsewhere = VXIPLayer::initWithDefaultSettings();

    VXDodgeBurnSettings settings;
    settings.setLayer(dodgeBurn);
    // Turned on first, because a layer that is already off could not show whether a preset reset
    // it.
    dodgeBurn->setEnabled(true);
    elsewhere->setPresetUUID(std::string("preset-a"));
    EXPECT_TRUE(dodgeBurn->isEnabled());

    // Any layer of this document resets it, not only the dodge-and-burn one.
    sibling->setPresetUUID(std::string("preset-b"));
    EXPECT_FALSE(dodgeBurn->isEnabled());
    // Turned on again, since the preset above left it off and the check after the root's preset
    // would otherwise pass without any reset.
    dodgeBurn->setEnabled(true);
    root->setPresetUUID(std::string("preset-c"));
    EXPECT_FALSE(dodgeBurn->isEnabled());
}

}  // namespace
