// The layers panel, the layer menus and presets in the real application, headless: the sample
// bracket merged through the merge dialog, its layers listed, a bracket frame added as a layer
// and undone, and a layer saved as a preset and installed on a new layer.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/TestData.h"

#include "Classes/Application/Document/VXCorDocument.h"
#include "Classes/Application/UserStories/Layers/VXLayerListViewController.h"
#include "Classes/Application/UserStories/Layers/VXLayerMenuController.h"
#include "Classes/Application/UserStories/Layers/VXLayerViewController.h"
#include "Classes/Application/UserStories/Presets/VXPresetHelpers.h"
#include "Classes/Application/UserStories/VXApplicationMain.h"
#include "support/ApplicationScenario.h"
#include "Classes/Application/UserStories/VXDocumentController.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"
#include "VXCore/Model/Entities/VXPreset.h"
#include "VXCore/Services/Presets/VXPresetService.h"

namespace fs = std::filesystem;

namespace {

using optiontest::findWidget;
using optiontest::Step;

// Identifier, effect and parameter values of every sub-layer, as one comparable list.
std::vector<std::string> settingsOf(const std::shared_ptr<VXIPLayer>& layer) {
    std::vector<std::string> out;
    for (const auto& sub : layer->visibleLayers()) {
        // The sub-layer's identifier goes in even when it has no effects, so two layers with
        // different sub-layers never compare equal just because neither has parameters. Order
        // counts too, as the lists are compared item by item.
        out.push_back(sub->identifier());
        for (const auto& e : sub->effects().value_or(VXIPLayer::Effects{}))
            for (const auto& p : e->parameters().value_or(VXIPEffect::Parameters{}))
                out.push_back(e->idForPreset() + "." + p->identifier().value_or("") + "=" + std::to_string(p->value()));
    }
    return out;
}

TEST(LayersEndToEnd, BracketLayersAndPresetsInTheApplication) {
    VX_REQUIRE_TESTDATA(folder, "brackets-ghost-people");
    vxtest::ScopedUserFolders folders;
    optiontest::prepareApplication(folders);


    // These locals carry results from one step to the next. The lambdas below capture them by
    // reference and run only inside runOnTheSampleBracket, so they are declared out here, where
    // they outlive every step.
    std::shared_ptr<VXCorDocument> doc;
    std::shared_ptr<VXLayerListViewController> list;
    std::shared_ptr<VXLayerMenuController> menus;
    std::shared_ptr<VXHistoryManagerProtocol> history;
    // looked is the layer whose settings are saved as the preset; target is the later layer that
    // should receive them.
    std::shared_ptr<VXIPLayer> looked, target;
    std::shared_ptr<VXPreset> look;
    std::size_t count = 0, levels = 0, activeIndex = 0;
    std::string bracketTitle;
    std::shared_ptr<VXASuperMenu> brackets;
    optiontest::Scenario scenario;
    const auto fail = [&](const std::string& why) { scenario.fail(why); };
    // Null until the second step has found the document. The later steps use the result unchecked
    // and so depend on that step having passed.
    const auto engine = [&] { return doc ? dynamic_cast<VXVexaProcessor*>(doc->imageProcessor().get()) : nullptr; };

    // Each step has a name, a condition to wait for and an action to run once it holds. The order
    // matters, since every action leaves the state that the next condition looks for.
    scenario.steps = {
        {"the merge dialog's Create",
         [] { return findWidget<VXButton>([](VXButton* b) { return b->text() == "Create" && b->isEnabled(); }); },
         [] { QTest::mouseClick(findWidget<VXButton>([](VXButton* b) { return b->text() == "Create"; }), Qt::LeftButton); }},
        {"the merged document",
         [&] {
             if (!scenario.documentLoaded) return false;
             auto controller = std::dynamic_pointer_cast<VXDocumentController>(ns::Application::sharedApplication().delegate());
             // The condition may be asked more than once, so doc is looked up afresh each time and
             // stays null while the delegate or its document is of another kind.
             doc = controller ? std::dynamic_pointer_cast<VXCorDocument>(controller->currentDocument()) : nullptr;
             return doc && engine() && doc->appState()->currentMode() == VXModeHand;
         },
         [&] {
             history = doc->historyManager();
             menus = doc->layerMenus();
             list = std::dynamic_pointer_cast<VXLayerListViewController>(
                 VXInjectorService::makeInstanceByProtocol("VXLayerListProtocol", doc));
             if (!list || !history || !menus) return fail("no layers panel");
             list->view()->resize(260, 500);
             const auto layers = engine()->layers();
             for (std::size_t i = 0; i < layers.size(); ++i) {
                 // Rows run from the top of the stack down while layer indexes run from the bottom
                 // up, and convertIndex translates. With three layers, index 0 is on row 19 and
                 // index 2 on row 17.
                 auto* row = list->rowAt(VXLayerListViewController::convertIndex(i));
                 EXPECT_EQ(row->layer(), layers[i]);
                 EXPECT_EQ(row->layerNameField()->text().toStdString(), layers[i]->name());
             }
             // The second frame of the bracket as an image layer above the active one.
             brackets = menus->contextMenuForHDRBrackets();
             if (!brackets || brackets->items().size() != 3) return fail("no bracket menu of three frames");
             bracketTitle = brackets->items()[1]->title().toStdString();
             // rfind with start position 0 can match only at the very beginning, so 0 means the
             // title starts with this text; the EV value after it is left open. Item 1 is called
             // Frame 1, so the frames are numbered from 0.
             EXPECT_EQ(bracketTitle.rfind("HDR Frame 1 (EV ", 0), 0u) << bracketTitle;
             // The three numbers are taken before the frame is added; the next steps measure the
             // new layer, its history step and its place against them.
             count = layers.size();
             levels = history->levelsOfHistory();
             activeIndex = std::size_t(std::find(layers.begin(), layers.end(), engine()->activeLayer()) - layers.begin());
         }},
        {"the frames' thumbnails in the bracket menu",
         [&] {
             // The pictures arrive after the menu has been built, so the step waits until no item
             // is left with a null image.
             for (const auto& item : brackets->items())
                 if (item->image().isNull()) return false;
             return true;
         },
         [&] {
             // The longer side is checked, so the test holds for upright and wide frames alike.
             for (const auto& item : brackets->items()) EXPECT_EQ(std::max(item->image().width(), item->image().height()), 50);
             brackets->items()[1]->perform();
         }},
        {"the bracket layer",
         [&] { return engine()->layers().size() == count + 1 && !VXProgress::isProgressActive(doc->appState()->currentWindow()); },
         [&] {
             const auto layers = engine()->layers();
             // The new layer goes directly above the one that was active: if that was index 0, it
             // is now index 1. It also becomes the active layer.
             EXPECT_EQ(layers[activeIndex + 1]->name(), bracketTitle);
             EXPECT_EQ(engine()->activeLayer(), layers[activeIndex + 1]);
             EXPECT_EQ(history->levelsOfHistory(), levels + 1);
             EXPECT_EQ(list->rowAt(VXLayerListViewController::convertIndex(activeIndex + 1))->layer(), layers[activeIndex + 1]);
             // The undo is only started here. The next step waits until the number of layers is
             // back at count.
             history->undo();
         }},
        {"the bracket layer undone",
         [&] { return engine()->layers().size() == count; },
         [&] {
             // A new adjustment layer with its exposure raised, saved as "Look".
             menus->addAdjustmentLayerActionShowEffectListController(false);
             looked = engine()->activeLayer();
             bool raised = false;
             // The loops have no early exit, so raised makes sure that only the first Exposure
             // found is changed. Without a changed value the comparison at the end could hold even
             // if the preset did nothing.
             for (const auto& sub : looked->visibleLayers())
                 for (const auto& e : sub->effects().value_or(VXIPLayer::Effects{}))
                     for (const auto& p : e->parameters().value_or(VXIPEffect::Parameters{}))
                         if (p->identifier() == std::string("Exposure") && !raised) {
                             p->setValue(35);
                             raised = true;
                         }
             if (!raised) return fail("the new layer has no exposure");
             if (!VXPresetHelpers::createPresetWithName("Look", looked)) return fail("the preset was not created");
             // A second new layer becomes active, as the install call is given only the preset and
             // the processor, no layer. Were target the same as looked, the settings would match
             // trivially.
             menus->addAdjustmentLayerActionShowEffectListController(false);
             target = engine()->activeLayer();
             if (target == looked) return fail("no new layer");
             for (const auto& p : VXPresetService::allPresets())
                 if (p->name() == "Look") look = p;
             if (!look) return fail("the preset is not listed");
         }},
        // Steps registered in one pass of the run loop fold into its first: the preset comes
        // after the new layer's step has closed, as a user's click would.
        {"the new layer's step closed",
         [&] { return !history->disableHistoryRegistration(); },
         [&] {
             // Read again, because the undo and the two added layers have changed the history
             // since the first reading.
             levels = history->levelsOfHistory();
             VXPresetHelpers::installLayersCreatedWithPreset(look, doc->imageProcessor());
         }},
        {"the preset installed",
         [&] { return !VXPresetHelpers::hasPendingInstall(); },
         [&] {
             EXPECT_EQ(settingsOf(target), settingsOf(looked));
             // Two empty lists would also be equal, so this shows that the comparison above had
             // something to compare.
             EXPECT_FALSE(settingsOf(target).empty());
             // The whole preset counts as one step, however many parameters it sets, and a single
             // undo is named after it.
             EXPECT_EQ(history->levelsOfHistory(), levels + 1);
             EXPECT_EQ(history->undoActionName().value_or(""), "Preset Look: Activated");
             doc->resetChanges();
         }},
    };

    // The closing callback drops the test's own references to the panel and the menus, which would
    // otherwise last until the test function returns.
    scenario.runOnTheSampleBracket(folder, [&] {
        list.reset();
        brackets.reset();
        menus.reset();
    });
}

}  // namespace
