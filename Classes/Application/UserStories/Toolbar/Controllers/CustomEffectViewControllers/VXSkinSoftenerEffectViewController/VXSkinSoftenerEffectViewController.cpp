/*
 * Puts three pipette buttons above an effect's generic rows and writes the picked colour into the
 * effect's parameters. A click stores the button's tag as the kind of pick before the base class
 * handles the operation, and appTransitStart later reads that kind to decide which button looks
 * pushed. A hot-spot notification from the effect leads to validateHotSpot, which reads the kind
 * again, stores the colour and closes the operation. The three buttons share this one kind, so it
 * has to be right before the mode changes.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXSkinSoftenerEffectViewController/VXSkinSoftenerEffectViewController.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Classes/Application/UserStories/Toolbar/Views/VXVelOutlineView.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"

std::shared_ptr<VXFilterSettingsProtocol> VXSkinSoftenerEffectViewController::makeEffectSettings() const {
    return std::make_shared<VXPipetSettings>();
}

// The rows' own height plus the pipette strip: rows of 100 give 142. configureOutlineView takes
// the strip off again, so both must use the same constant.
QSizeF VXSkinSoftenerEffectViewController::preferredContentSize() const {
    return {0, VXSegmentModeEffectViewController::preferredContentSize().height() + kPipettesHeight};
}

void VXSkinSoftenerEffectViewController::setViewModel(const std::shared_ptr<VXEffectViewModel>& model) {
    VXSegmentModeEffectViewController::setViewModel(model);
    // Dropped before the new model is looked at, so a null model or one without an effect leaves
    // no observation of the former effect.
    hotSpotObservation_.remove();
    if (const auto effect = model ? model->effect() : nullptr) {
        // The callback holds the panel weakly, so the observation does not keep it alive and a
        // late notification finds nothing to call.
        std::weak_ptr<VXViewController> weak = weak_from_this();
        hotSpotObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
            kVXPipetHotSpotNotification, vxIdentity(effect.get()), [weak](const ns::Notification&) {
                if (auto me = std::static_pointer_cast<VXSkinSoftenerEffectViewController>(weak.lock())) me->validateHotSpot();
            });
    }
}

void VXSkinSoftenerEffectViewController::loadView() {
    VXSegmentModeEffectViewController::loadView();
    QWidget* root = view();
    root->setObjectName("VXSkinSoftenerEffectViewController");
    auto* pipettes = new QWidget(root);
    pipettes->setFixedHeight(int(kPipettesHeight));
    auto* row = new QHBoxLayout(pipettes);
    row->setContentsMargins(8, 10, 8, 10);
    // The tag set here doubles as the pick kind and as the index into the button array of
    // appTransitStart, so the numbers and that array's order must change together.
    const auto button = [&](VXAbstractButton* b, const char* name, const char* title, int tag) {
        b->setObjectName(name);
        b->setText(QString::fromStdString(VXSLocalization::localizedStringForKey(title)));
        b->setProperty("tag", tag);
        b->setFixedHeight(22);
        row->addWidget(b, 1);
        return b;
    };
    // This button comes already wired to onOperation; the other two are plain buttons and need
    // wireOperationButton below.
    button(makeOperationButton(pipettes), "skinColorPipette", "Skin Color", 0);
    includedColorsPipette_ = button(new VXAbstractButton(pipettes), "includedColorsPipette", "Include Color", 1);
    excludedColorsPipette_ = button(new VXAbstractButton(pipettes), "excludedColorsPipette", "Exclude Color", 2);
    wireOperationButton(includedColorsPipette_);
    wireOperationButton(excludedColorsPipette_);
    if (auto* layout = qobject_cast<QVBoxLayout*>(root->layout())) layout->insertWidget(0, pipettes);
}

void VXSkinSoftenerEffectViewController::configureOutlineView() {
    VXSegmentModeEffectViewController::configureOutlineView();
    if (!outlineView() || !isViewLoaded()) return;
    const int height = int(preferredContentSize().height());
    // With a preferred height of 142 the outline gets 100 and the whole view 142, which leaves the
    // strip its 42.
    outlineView()->setFixedHeight(height - int(kPipettesHeight));
    view()->setFixedHeight(height);
}

void VXSkinSoftenerEffectViewController::onOperation(VXAbstractButton* button) {
    // Set before the base call, because the transition that call can start reads it. Pushing the
    // exclude button gives 2; releasing a button, or a null one, falls back to 0, the skin pick.
    pipetteActionType_ = button && button->isPushed() ? uint64_t(button->property("tag").toInt()) : 0;
    VXSegmentModeEffectViewController::onOperation(button);
}

void VXSkinSoftenerEffectViewController::appTransitStart(const ns::Notification&) {
    auto state = appState();
    if (!state) return;
    // Ordered by tag, so pipetteActionType_ indexes it directly. All are released first, which
    // leaves at most one pushed after a switch between pipettes.
    VXAbstractButton* buttons[] = {operationButton(), includedColorsPipette_, excludedColorsPipette_};
    for (auto* b : buttons)
        if (b) b->setPushed(false);
    // A pipette mode that belongs to another panel fails the second test and is handled like any
    // other mode, with this panel's buttons left up.
    if (state->toMode() == VXModePipette && modeIsThisPanels()) {
        if (pipetteActionType_ < 3 && buttons[pipetteActionType_]) buttons[pipetteActionType_]->setPushed(true);
        return;
    }
    if (!state->isToMode(VXModeSets::reenterable())) state->setCurrentModeFilterSettings(nullptr);
    const bool enabled = shouldEnableOperationButton();
    for (auto* b : buttons)
        if (b) b->setEnabled(enabled);
}

void VXSkinSoftenerEffectViewController::validateHotSpot() {
    const auto effect = viewModel() ? viewModel()->effect() : nullptr;
    if (!effect || !effect->parameters()) return;
    const auto color = pickedColorOnCanvas();
    // A hot spot off the canvas changes no parameter and returns before closeOperation, so the
    // user can pick again.
    if (!color) return;
    // The colour's components run from 0 to 1 and are stored on a 0 to 255 scale: 0.2 becomes 51.
    const float r = float(color->redF()) * 255.0f, g = float(color->greenF()) * 255.0f, b = float(color->blueF()) * 255.0f;
    const auto parameters = *effect->parameters();
    for (const auto& p : parameters) {
        const std::string id = p->identifier().value_or("");
        if (pipetteActionType_ == 1 || pipetteActionType_ == 2) {
            if (id != "Additional colors") continue;
            ns::Array list;
            // The stored value is const, so its list is copied, extended and set as a new one.
            // Each pick adds two entries, the name and then the colour: one include and one
            // exclude make four.
            if (p->optionalData() && p->optionalData()->asArray()) list = *p->optionalData()->asArray();
            list.push_back(std::string(pipetteActionType_ == 1 ? kIncludedColor : kExcludedColor));
            list.push_back(ns::Dictionary{{"R", double(r)}, {"G", double(g)}, {"B", double(b)}});
            p->setOptionalData(std::make_shared<const ns::Value>(std::move(list)), VXParameterOptionalDataNumberDictionaries);
        } else if (pipetteActionType_ == 0) {
            if (id == "Skin color R") p->setValue(r);
            if (id == "Skin color G") p->setValue(g);
            if (id == "Skin color B") p->setValue(b);
            p->setOptionalData(std::make_shared<const ns::Value>(ns::Array{}), VXParameterOptionalDataNumberDictionaries);
        }
    }
    closeOperation();
}

VX_REGISTER_CLASS(VXSkinSoftenerEffectViewController)
