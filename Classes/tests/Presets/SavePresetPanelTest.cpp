// The save-preset panel at the foot of the panel column.
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/Presets/VXPresetCreationWindow.h"
#include "Classes/Application/UserStories/Presets/VXSaveAsPresetViewController.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/tests/support/EngineDocument.h"
#include "VXCore/Model/Entities/VXPreset.h"
#include "VXCore/Services/Presets/VXPresetService.h"

namespace {

class SavePresetPanel : public apptest::EngineDocument {};

TEST_F(SavePresetPanel, TheButtonFollowsTheFilterCountAndSavesTheActiveLayerThroughTheSheet) {
    // Asks for the panel by its protocol's name, so the injector's table is tested along with the
    // panel. The cast gives null if the table makes another type.
    auto panel = std::dynamic_pointer_cast<VXSaveAsPresetViewController>(
        VXInjectorService::makeInstanceByProtocol("VXAdjustSavePresetProtocol", document_));
    ASSERT_TRUE(panel) << "the injector's row makes the panel for the document";
    QWidget window;
    window.resize(260, 60);
    // The sheet is looked for below among the children of this window, so the panel has to sit in
    // it before the button is clicked.
    panel->contentView()->setParent(&window);
    window.show();
    ASSERT_TRUE(panel->saveButton());
    EXPECT_FALSE(panel->saveButton()->isEnabled()) << "no filter to save";

    addExposure(0.4);
    EXPECT_TRUE(panel->saveButton()->isEnabled());
    panel->saveButton()->click();
    auto* sheet = window.findChild<VXPresetCreationWindow*>();
    ASSERT_TRUE(sheet);
    sheet->nameTextField()->setText("From the column");
    sheet->okButton()->click();
    std::shared_ptr<VXPreset> saved;
    // A closed sheet alone doesn't prove a save, so the name is looked up among the stored
    // presets.
    for (const auto& p : VXPresetService::allPresets())
        if (p->name() == "From the column") saved = p;
    ASSERT_TRUE(saved);
    EXPECT_FALSE(sheet->isVisible());

    // The filter removed: nothing to save again.
    const auto layers = processor_->activeLayer()->visibleLayers();
    // back() on an empty vector is undefined, hence the ASSERT before the removal.
    ASSERT_FALSE(layers.empty());
    processor_->activeLayer()->removeLayer(layers.back());
    // Lets the removal reach the panel before its button is read.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(panel->saveButton()->isEnabled());
}

}  // namespace
