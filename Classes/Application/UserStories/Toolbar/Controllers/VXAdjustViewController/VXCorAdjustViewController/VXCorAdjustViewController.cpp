/*
 * A variant of the filter body that drops the three buttons and keeps its row controllers by
 * index, so a reload can hand an existing panel a new effect instead of building another.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustViewController/VXCorAdjustViewController/VXCorAdjustViewController.h"

#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

VXCorAdjustViewController::VXCorAdjustViewController() : VXAdjustViewController("VXAdjustViewController") {}

void VXCorAdjustViewController::viewDidLoad() {
    for (QPointer<VXAbstractButton>* b : {&blendModeButton_, &resetButton_, &deleteButton_})
        if (*b) {
            (*b)->setParent(nullptr);
            (*b)->deleteLater();
            *b = nullptr;
        }
    VXAdjustViewController::viewDidLoad();
}

std::shared_ptr<ns::ViewController> VXCorAdjustViewController::controllerForItem(VXSOutlineItem item, std::size_t index) {
    if (item) return nullptr;
    const Effects effects = childsForLayer(layer());
    const auto effect = index < effects.size() ? effects[index] : nullptr;
    const std::string kind = currentLayerNeedsSpecialController() ? layer()->identifier() : controllerClassForEffect(effect);
    // A slot is reused only if its kind still matches: when row 1 changes to an effect with
    // another panel class, its controller is replaced.
    if (index < cahcedControllers_.size() && cahcedControllers_[index].controller && cahcedControllers_[index].kind == kind) {
        giveEffect(*cahcedControllers_[index].controller, effect, index);
        return cahcedControllers_[index].controller;
    }
    auto controller = makeController(effect, index);
    if (index < cahcedControllers_.size())
        cahcedControllers_[index] = {kind, controller};
    else if (index == cahcedControllers_.size())
        cahcedControllers_.push_back({kind, controller});
    return controller;
}

VX_REGISTER_CLASS(VXCorAdjustViewController)
