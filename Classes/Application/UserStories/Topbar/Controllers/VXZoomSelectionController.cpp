/*
 * Builds two drop-down menus, one that picks a zoom level and one that opens images or starts
 * batch processing. Each factory makes the controller under a shared_ptr and then configures it
 * with the main model; build() fills in the items, whose callbacks hold the controller weakly. A
 * zoom choice travels as the item's identifier to the document's reaction, and the tick marks are
 * worked out from the app state's scale each time the menu is shown. The open menu tells its items
 * apart by tag and hands the work to the application delegate when that is a VXDocumentController.
 */
#include "Classes/Application/UserStories/Topbar/Controllers/VXZoomSelectionController.h"

#include <QWidget>
#include <cmath>
#include <tuple>

#include "Classes/Application/UserStories/VXDocumentController.h"
#include "Classes/Application/UserStories/VXVelmoraBatchProcessing.h"
#include "Classes/Common/VXTopbarMainModelProtocol.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Classes/Service/Services/VXUserInterfaceService.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXSharedClasses/VXNoIconMenuItem.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

namespace {

// Gives null when the model is null or does not implement the top bar protocol, so callers test
// the result. The pointer does not own the document and is good only while the model lives.
VXTopbarMainModelProtocol* documentOf(const std::shared_ptr<VXMainModelProtocol>& model) {
    return dynamic_cast<VXTopbarMainModelProtocol*>(model.get());
}

}  // namespace

// ---- zoom ----

std::shared_ptr<VXZoomSelectionController> VXZoomSelectionController::selectionControllerWithMainModel(
    const std::shared_ptr<VXMainModelProtocol>& mainModel) {
    return selectionControllerWithMainModel(mainModel, {});
}

std::shared_ptr<VXZoomSelectionController> VXZoomSelectionController::selectionControllerWithMainModel(
    const std::shared_ptr<VXMainModelProtocol>& mainModel, std::vector<int64_t> scales) {
    auto controller = std::make_shared<VXZoomSelectionController>();
    // Set before the model is configured, so that a build started from there already reads the
    // caller's scales.
    controller->setPredefinedScales(std::move(scales));
    controller->configureWithMainModel(mainModel);
    return controller;
}

const std::vector<int64_t>& VXZoomSelectionController::predefinedScales() {
    // An empty list means "not given": passing {} to the factory yields this default set, not an
    // empty menu.
    if (predefinedScales_.empty()) predefinedScales_ = {119, -1, 121, 122, 123, 124, 125, 126, 127};
    return predefinedScales_;
}

void VXZoomSelectionController::build() {
    // The items keep their callbacks, and the menu keeps the items, so a strong pointer here would
    // form a cycle and the controller would never be freed. shared_from_this() also means that a
    // shared_ptr must already own the controller when build() runs.
    std::weak_ptr<VXZoomSelectionController> weak =
        std::static_pointer_cast<VXZoomSelectionController>(VXSuperMenu::shared_from_this());
    for (int64_t mark : predefinedScales()) {
        if (mark == VXUIMarkNotFound) {
            addItem(VXSuperMenuItem::separatorItem());
            continue;
        }
        // Marks outside the zoom range, and the popup's own mark, are dropped without an item, so
        // a caller's list may hold them harmlessly.
        if (mark < VXUIIdZoomFit || mark > VXUIIdZoom1200 || mark == VXUIIdZoomPopup) continue;
        auto item = std::make_shared<VXNoIconMenuItem>(QString::fromStdString(titleForMark(mark)),
                                                       [weak](VXSuperMenuItem& chosen) {
                                                           if (auto self = weak.lock()) self->changeZoomAction(chosen);
                                                       });
        // The identifier is the item's only link to its mark: validateMenuItem() turns it back
        // into the mark, and changeZoomAction() sends it to the reaction.
        item->setVxIdentifier(VXUserInterfaceService::sharedInstance().identifierForMark(mark).value_or(""));
        addItem(item);
    }
}

std::string VXZoomSelectionController::titleForMark(int64_t mark) {
    switch (mark) {
        case VXUIIdZoomFit: return VXSLocalization::localizedStringForKey("Fit to Screen");
        case VXUIIdZoom25: return VXSLocalization::localizedStringForKey("25%");
        case VXUIIdZoom50: return VXSLocalization::localizedStringForKey("50%");
        case VXUIIdZoom100: return VXSLocalization::localizedStringForKey("100%");
        case VXUIIdZoom200: return VXSLocalization::localizedStringForKey("200%");
        case VXUIIdZoom300: return VXSLocalization::localizedStringForKey("300%");
        case VXUIIdZoom600: return VXSLocalization::localizedStringForKey("600%");
        case VXUIIdZoom1200: return VXSLocalization::localizedStringForKey("1200%");
        default: return {};
    }
}

bool VXZoomSelectionController::validateForMark(int64_t mark) const {
    auto* doc = documentOf(mainModel());
    auto state = doc ? doc->appState() : nullptr;
    if (!state) return false;
    // Rounded to whole percent, so a scale of 0.254 gives 25 and ticks the 25% item, while 0.256
    // gives 26 and ticks no percent item.
    const auto percent = static_cast<int64_t>(std::roundf(static_cast<float>(state->imageScale * 100.0)));
    switch (mark) {
        // Independent of the percentage: with fitToScreen set at a scale of 0.5, both this item
        // and the 50% one are ticked.
        case VXUIIdZoomFit: return state->fitToScreen;
        case VXUIIdZoom25: return percent == 25;
        case VXUIIdZoom50: return percent == 50;
        case VXUIIdZoom100: return percent == 100;
        case VXUIIdZoom200: return percent == 200;
        case VXUIIdZoom300: return percent == 300;
        case VXUIIdZoom600: return percent == 600;
        case VXUIIdZoom1200: return percent == 1200;
        default: return false;
    }
}

// Sets only the tick and returns true in every case, so an item is never refused here. An item of
// another class gets no mark and is left unticked.
bool VXZoomSelectionController::validateMenuItem(VXSuperMenuItem& item) const {
    auto* command = dynamic_cast<VXNoIconMenuItem*>(&item);
    const VXUIMark mark = command ? VXUserInterfaceService::sharedInstance().markForIdentifier(
                                        std::optional<std::string>(command->vxIdentifier()))
                                  : VXUIMarkNotFound;
    item.setState(validateForMark(mark) ? 1 : 0);
    return true;
}

void VXZoomSelectionController::changeZoomAction(VXSuperMenuItem& item) {
    auto* command = dynamic_cast<VXNoIconMenuItem*>(&item);
    auto* doc = documentOf(mainModel());
    // Without a document, or for an item that carries no identifier, the choice is dropped
    // silently.
    if (!command || !doc) return;
    if (auto reaction = doc->reaction()) reaction->reactionIdentifier(command->vxIdentifier(), ns::Value());
}

void VXZoomSelectionController::showWithEvent(QWidget* anchor, const void* event) {
    // The scale may have changed since the menu was last open, so the ticks are refreshed before
    // the base class shows it.
    for (const auto& item : items())
        if (!item->isSeparatorItem()) validateMenuItem(*item);
    VXTopbarSelectionMenu::showWithEvent(anchor, event);
}

// ---- open ----

std::shared_ptr<VXOpenSelectionController> VXOpenSelectionController::selectionControllerWithMainModel(
    const std::shared_ptr<VXMainModelProtocol>& mainModel) {
    auto controller = std::make_shared<VXOpenSelectionController>();
    controller->configureWithMainModel(mainModel);
    return controller;
}

void VXOpenSelectionController::build() {
    std::weak_ptr<VXOpenSelectionController> weak =
        std::static_pointer_cast<VXOpenSelectionController>(VXSuperMenu::shared_from_this());
    auto select = [weak](VXSuperMenuItem& item) {
        if (auto self = weak.lock()) self->selectAction(item);
    };
    const std::tuple<const char*, const char*, int64_t> entries[] = {
        {"Open Images...", "openIcon", kOpenImagesTag}, {"Batch Processing...", "batchIcon", kBatchProcessingTag}};
    for (const auto& [title, image, tag] : entries) {
        auto item = std::make_shared<VXAppStyleMenuItem>(vxLocalizedQString(title), QString(image), select);
        // The tag is how validateItems() and handleActionWithOpenSelectionItem() find this item
        // again.
        item->setTag(tag);
        addItem(item);
    }
    closeCallback = [] {};
    // Has to follow the loop, since it looks the batch item up by its tag.
    validateItems();
}

void VXOpenSelectionController::validateItems() {
    if (auto batch = itemWithTag(kBatchProcessingTag)) batch->setEnabled(VXVelmoraBatchProcessing::isAvailable());
}

void VXOpenSelectionController::handleActionWithOpenSelectionItem(int64_t tag) {
    auto controller = std::dynamic_pointer_cast<VXDocumentController>(ns::Application::sharedApplication().delegate());
    // Batch processing returns before the reaction is reached, so it does not send the open mark.
    if (tag == kBatchProcessingTag) {
        if (controller) controller->showBatchProcessing();
        return;
    }
    if (tag != kOpenImagesTag) return;
    // The open command's own mode rule comes first (a tool mode may have to be left).
    if (auto* doc = documentOf(mainModel()))
        if (auto reaction = doc->reaction()) reaction->reactionMark(VXUIIdOpenDocument);
    // The menu item itself is passed as the sender. The mark above is sent even when there is no
    // document controller, but then nothing is opened here.
    if (controller) controller->openDocument(itemWithTag(kOpenImagesTag).get());
}
