/*
 * Builds a menu of three mode items and a luminosity item, and carries out the one chosen. A mode
 * item keeps its mode in its tag, which validateMenuItem compares with the current mode and
 * changeModeAction passes to the app state. The represented layer, if there is one, is made the
 * edited layer before the mode changes, so the new mode starts on it. The document is looked up at
 * each action through a weak pointer, and an action ends quietly when what it needs is gone.
 */
#include "Classes/Application/UserStories/Layers/VXBrushToolSelectionController/VXBrushToolSelectionController.h"

#include <algorithm>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Common/VXUIReactionMainModelProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXSharedClasses/VXAppStyleMenuItem.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

namespace {

// Items that change the mode carry this identifier; the luminosity item its own.
constexpr const char* kChangeModeAction = "changeModeAction:";
constexpr const char* kLuminosityMaskAction = "luminosityMaskAction:";


}  // namespace

std::shared_ptr<VXBrushToolSelectionController> VXBrushToolSelectionController::selectionControllerWithMainModel(
    const std::shared_ptr<VXMainModelProtocol>& mainModel) {
    // Without a layer of its own the menu leaves the active and edited layers as they are on a
    // mode change.
    return selectionControllerWithMainModel(mainModel, nullptr);
}

std::shared_ptr<VXBrushToolSelectionController> VXBrushToolSelectionController::selectionControllerWithMainModel(
    const std::shared_ptr<VXMainModelProtocol>& mainModel, const std::shared_ptr<VXIPLayer>& layer) {
    auto menu = std::make_shared<VXBrushToolSelectionController>();
    menu->setMainModel(mainModel);
    auto settings = VXSuperMenuSettingsApplicationStyle::applicationToolBarStyle();
    settings->senderPosition = 1;
    menu->setSettings(settings);
    // The items belong to the menu, so a strong pointer in their callbacks would make a cycle and
    // the menu would never be freed.
    std::weak_ptr<VXBrushToolSelectionController> weak = menu;
    const auto modeItem = [&](const char* key, const char* image, int64_t tag) {
        auto item = std::make_shared<VXAppStyleMenuItem>(vxLocalizedQString(key), image, [weak](VXSuperMenuItem& i) {
            if (auto m = weak.lock()) m->changeModeAction(i);
        });
        item->setTag(tag);
        item->setVxIdentifier(kChangeModeAction);
        menu->addItem(item);
    };
    modeItem("Brush", "brush_mask", VXModeBrush);
    modeItem("Radial Mask", "radial_mask", VXModeRadial);
    modeItem("Gradient Mask", "gradient_mask", VXModeGradient);
    menu->addItem(VXSuperMenuItem::separatorItem());
    auto luminosity = std::make_shared<VXAppStyleMenuItem>(vxLocalizedQString("Luminosity"), "luminosity_mask",
                                                           [weak](VXSuperMenuItem& i) {
                                                               if (auto m = weak.lock()) m->luminosityMaskAction(i);
                                                           });
    luminosity->setVxIdentifier(kLuminosityMaskAction);
    menu->addItem(luminosity);
    menu->itemValidator = [weak](VXSuperMenuItem& item) {
        if (auto m = weak.lock()) m->validateMenuItem(item);
    };
    menu->closeCallback = [] {};
    menu->setRepresentedLayer(layer);
    return menu;
}

// Runs for each item through itemValidator. An item with neither identifier, such as the
// separator, gives false, and a separator's enabled state is not touched.
bool VXBrushToolSelectionController::validateMenuItem(VXSuperMenuItem& item) {
    bool enabled = false;
    if (item.vxIdentifier() == kChangeModeAction) {
        // Without an app state no mode is checked.
        auto state = VXEditorContext::of(mainModel()).appState();
        item.setState(state && state->currentMode() == VXMode(item.tag()) ? 1 : 0);
        // Every mode item stays choosable: the menu exists to go from one mask tool to another.
        enabled = true;
    } else if (item.vxIdentifier() == kLuminosityMaskAction) {
        enabled = true;
    }
    if (!item.isSeparatorItem()) item.setEnabled(enabled);
    return enabled;
}

void VXBrushToolSelectionController::changeModeAction(VXSuperMenuItem& item) {
    const VXEditorContext editor(mainModel());
    if (!editor) return;
    auto processor = editor.imageProcessor();
    if (auto layer = representedLayer(); layer && processor) {
        const auto layers = processor->layers();
        // Only a layer that is in the processor's list can become active. A represented layer
        // outside the list, such as one removed while the menu was held, skips this step.
        if (std::find(layers.begin(), layers.end(), layer) != layers.end()) processor->setActiveLayer(layer);
        // The user's choice: a filter of the active layer too.
        processor->setEditedLayer(layer, true);
    }
    auto state = editor.appState();
    if (!state) return;
    // A transition already running ignores the start; its holds are not ours to give back.
    const bool running = state->currentMode() == VXModeTransit;
    // The current mode has to be read before this call, since the start may change it.
    state->transitStart(VXMode(item.tag()));
    // Gives back the hold of the start made just above, and only when that start was not ignored.
    if (!running) state->transitRelease(vxTransitLabel());
}

// Uses the menu's own layer first, then the processor's edited layer. With neither, the command
// still runs and receives an empty value.
void VXBrushToolSelectionController::luminosityMaskAction(VXSuperMenuItem&) {
    const auto editor = VXEditorContext::of(mainModel());
    const auto commands = editor.commands();
    if (!commands) return;
    auto layer = representedLayer();
    if (!layer)
        if (auto processor = editor.imageProcessor()) layer = processor->editedLayer();
    commands->reactionVXUIIdMaskCreateLuminosity(layer ? ns::Value::object(layer) : ns::Value());
}

void VXBrushToolSelectionController::show(QWidget* sender) { popUpFromView(sender); }
