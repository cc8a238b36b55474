// Creating presets from a layer of the engine's own processor and installing them back: names,
// the history step, the latest request winning, and the naming sheet.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/Presets/VXPresetCreationWindow.h"
#include "Classes/Application/UserStories/Presets/VXPresetHelpers.h"
#include "Classes/tests/support/EngineDocument.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "VXCore/Model/Entities/VXPreset.h"
#include "VXCore/Services/Presets/VXPresetService.h"

namespace {

// Adds preset helpers to a document with a real processor and history; installs finish on the main
// run loop, which the tests must turn themselves.
class PresetInstall : public apptest::EngineDocument {
protected:
    std::shared_ptr<VXPreset> presetNamed(const std::string& name) {
        // Asks the service anew at each call, so presets created a moment ago are seen. The first
        // match is returned, or null.
        for (const auto& p : VXPresetService::allPresets())
            if (p->name() == name) return p;
        return nullptr;
    }
    // A preset of one exposure layer at the value.
    std::shared_ptr<VXPreset> exposurePreset(const std::string& name, double value) {
        auto layer = addExposure(value);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(VXPresetHelpers::createPresetWithName(name, processor_->activeLayer()));
        // The layer was needed just to make the preset. Taking it away again keeps it out of the
        // layers that the test later inspects.
        processor_->activeLayer()->removeLayer(layer);
        ns::RunLoop::main().runUntilIdle();
        return presetNamed(name);
    }
    void waitForInstalls() {
        // Turns the loop until no install is pending, for at most 60 seconds. The idle run
        // afterwards lets work queued by the finished install complete.
        ASSERT_TRUE(ns::RunLoop::main().runUntil([] { return !VXPresetHelpers::hasPendingInstall(); },
                                                 std::chrono::seconds(60)));
        ns::RunLoop::main().runUntilIdle();
    }
};

TEST_F(PresetInstall, NamesAreNumberedOnlyWhenAsked) {
    addExposure(30);
    const auto layer = processor_->activeLayer();
    EXPECT_TRUE(VXPresetHelpers::createPresetWithName("Sky", layer));
    ASSERT_TRUE(presetNamed("Sky"));
    EXPECT_EQ(presetNamed("Sky")->identifier(), "Sky.vrp");
    // Creating a preset from a layer also links the layer to it.
    EXPECT_EQ(layer->presetUUID(), presetNamed("Sky")->uuid());
    EXPECT_TRUE(VXPresetHelpers::createPresetWithName("Sky 2", layer));
    // The last argument asks for numbering. "Sky" and "Sky 2" are both taken, so the next free
    // name is "Sky 3".
    EXPECT_TRUE(VXPresetHelpers::createPresetWithName("Sky", layer, true));
    ASSERT_TRUE(presetNamed("Sky 3"));
    EXPECT_EQ(presetNamed("Sky 3")->identifier(), "Sky 3.vrp");
    // Without numbering the service refuses a taken name.
    EXPECT_FALSE(VXPresetHelpers::createPresetWithName("Sky", layer));
    // A layer left out of the stored ones keeps the layer unlinked from the new preset.
    addExposure(60);
    // Remembers the link as it stands, to be compared after the partial preset is made.
    const auto linked = layer->presetUUID();
    // One entry for each of the two exposure layers; the second is marked not to be stored. The
    // preset then no longer matches the whole layer, so the link must not move.
    const ns::Dictionary options{
        {"AdjustmentLayers", ns::Array{ns::Dictionary{{"Serialize", true}}, ns::Dictionary{{"Serialize", false}}}}};
    EXPECT_TRUE(VXPresetHelpers::createPresetWithName("Partial", std::nullopt, layer, options, false, std::nullopt));
    ASSERT_TRUE(presetNamed("Partial"));
    EXPECT_NE(presetNamed("Partial")->uuid(), linked);
    EXPECT_EQ(layer->presetUUID(), linked);
}

TEST_F(PresetInstall, TheLatestOfQuickInstallsIsAppliedAsOneStep) {
    const auto first = exposurePreset("First", 20);
    const auto second = exposurePreset("Second", 70);
    ASSERT_TRUE(first && second);
    // A known starting value of 0, to which the undo further down must return.
    addExposure(0);
    // Looks up the top layer at each call, since installing and undoing can replace the layers and
    // a kept pointer would show the old one. It gives null when no layer is visible.
    const auto topExposure = [&] {
        const auto subs = processor_->activeLayer()->visibleLayers();
        return subs.empty() ? nullptr : exposureOf(subs.back());
    };
    const auto stepsBefore = steps();
    VXPresetHelpers::installLayersCreatedWithPreset(first, processor_);
    // Requested before the run loop turns, so the first install has not been applied yet and is
    // superseded.
    VXPresetHelpers::installLayersCreatedWithPreset(second, processor_);
    EXPECT_TRUE(VXPresetHelpers::hasPendingInstall());
    waitForInstalls();
    // Two requests leave a single step, and it bears the second preset's name.
    EXPECT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(lastAction(), "Preset Second: Activated");
    EXPECT_EQ(processor_->activeLayer()->presetUUID(), second->uuid());
    ASSERT_TRUE(topExposure());
    EXPECT_DOUBLE_EQ(topExposure()->value(), 70);
    // Undo takes the whole install back.
    history_->undo();
    // The undone state is waited for on the run loop and not read straight after undo.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return topExposure() && topExposure()->value() == 0; },
                                             std::chrono::seconds(60)));

    // The batch road applies at once and registers nothing.
    bool ran = false;
    // With nothing pending the callback runs inside this call, so the flag can be checked without
    // turning the loop.
    VXPresetHelpers::performWhenInstallsFinished([&] { ran = true; });
    EXPECT_TRUE(ran);
    const auto before = steps();
    // No install is pending right after this call, unlike the interactive one above.
    VXPresetHelpers::installBatchLayersCreatedWithPreset(first, nullptr, processor_);
    EXPECT_FALSE(VXPresetHelpers::hasPendingInstall());
    ns::RunLoop::main().runUntilIdle();
    // Checked after the loop is idle, so a step registered late would be counted too.
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(processor_->activeLayer()->presetUUID(), first->uuid());
    ASSERT_TRUE(topExposure());
    EXPECT_DOUBLE_EQ(topExposure()->value(), 20);
}

TEST_F(PresetInstall, TheNamingSheetStaysOpenOnATakenName) {
    addExposure(40);
    const auto layer = processor_->activeLayer();
    ASSERT_TRUE(VXPresetHelpers::createPresetWithName("Sky", layer));
    QWidget owner;
    auto* button = new VXAbstractButton(&owner);
    // The owner must be shown, because isVisible on the sheet and its label also depends on their
    // parents.
    owner.show();
    std::vector<std::string> asked;
    // The callback's answer steers the sheet: false for a refused name keeps it open with an
    // error, true closes it.
    VXPresetHelpers::showPresetCreationWindowFromView(button, 0, [&](const std::string& name, uint64_t option) {
        asked.push_back(name);
        EXPECT_EQ(option, 0u);
        return VXPresetHelpers::createPresetWithName(name, layer);
    });
    // The sheet is created as a descendant of the button's window, so it can be found from there.
    auto* sheet = owner.findChild<VXPresetCreationWindow*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->nameTextField()->text(), "Untitled");
    EXPECT_EQ(sheet->okButton()->text(), "Create New Preset");
    // isVisibleTo tells whether the view itself is hidden, whatever the state of its parents; with
    // option 0 there are no options to show.
    EXPECT_FALSE(sheet->optionsView()->isVisibleTo(sheet));
    sheet->nameTextField()->setText("");
    EXPECT_FALSE(sheet->okButton()->isEnabled());
    // The spaces are trimmed before the callback gets the name, so "  Sky " collides with the
    // existing "Sky". The field keeps the text as typed.
    sheet->nameTextField()->setText("  Sky ");
    sheet->okButton()->click();
    EXPECT_EQ(asked, std::vector<std::string>{"Sky"});
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->errorLabel()->isVisible());
    EXPECT_EQ(sheet->errorLabel()->text(), "This name is already taken");
    // The whole rejected text is selected, so typing replaces it at once.
    EXPECT_EQ(sheet->nameTextField()->selectedText(), "  Sky ");
    sheet->nameTextField()->setText("Dawn");
    // A free name is accepted on the same sheet, which shows that a refusal does not block a
    // second try.
    sheet->okButton()->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(presetNamed("Dawn"));
}

}  // namespace
