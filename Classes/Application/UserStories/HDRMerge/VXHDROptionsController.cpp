/*
 * Keeps the settings bar's three buttons in step with one settings object and opens the detailed
 * settings in a popover. Replacing the bracket list resets the reference index and drops the
 * detail controller, which is rebuilt from the current list when next needed. The two switches
 * write their state to the object and store it at once. Exposure value questions are passed on to
 * the delegate.
 */
#include "Classes/Application/UserStories/HDRMerge/VXHDROptionsController.h"

#include <QHBoxLayout>

#include "Classes/Application/UserStories/HDRMerge/VXHDRMergeSettingsController.h"
#include "Classes/Common/KLCommon+Popovers.h"
#include "Classes/Common/Views/VXButton.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRSettings.h"
#include "VXSharedClasses/VXASuperPopoverController.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

namespace {

// Rounds down for even counts: 3 brackets give index 1, 4 also give 1, and 5 give 2. Zero is
// handled apart because count - 1 would wrap around in an unsigned type.
int64_t middleIndex(size_t count) { return count == 0 ? 0 : int64_t((count - 1) / 2); }

}  // namespace

std::shared_ptr<VXHDROptionsController> VXHDROptionsController::hdrOptionsControllerWithURLs(
    const std::vector<ns::URL>& urls) {
    std::shared_ptr<VXHDROptionsController> c(new VXHDROptionsController());
    c->setUrls(urls);
    return c;
}

// The callback is cleared first so that closing cannot reach back into a controller being
// destroyed. The popover then goes before the settings controller, whose raw pointer it was given.
VXHDROptionsController::~VXHDROptionsController() {
    if (popover_) popover_->closeCallback = nullptr;
    popover_.reset();
    settingsController_.reset();
    if (isViewLoaded()) delete view();
}

void VXHDROptionsController::loadView() {
    auto* root = new QWidget();
    root->setObjectName("VXHDROptionsController");
    auto* row = new QHBoxLayout(root);
    row->setContentsMargins(10, 4, 10, 4);
    alignmentButton_ = new VXButton(root);
    alignmentButton_->setText(vxLocalizedQString("Alignment"));
    alignmentButton_->setSwitchLook(true);
    toneMappingButton_ = new VXButton(root);
    toneMappingButton_->setText(vxLocalizedQString("Tone Mapping"));
    toneMappingButton_->setSwitchLook(true);
    optionsButton_ = new VXButton(root);
    optionsButton_->setText(vxLocalizedQString("Options"));
    row->addWidget(alignmentButton_);
    row->addWidget(toneMappingButton_);
    row->addStretch(1);
    row->addWidget(optionsButton_);

    const std::weak_ptr<VXViewController> owner = weak_from_this();
    QObject::connect(alignmentButton_, &QAbstractButton::clicked, alignmentButton_, [this, owner] {
        if (!owner.lock()) return;
        // The state is flipped before the handler runs, because the handler reads the button to
        // learn the new value.
        alignmentButton_->setPushed(!alignmentButton_->isPushed());
        onAlignmentButton();
    });
    QObject::connect(toneMappingButton_, &QAbstractButton::clicked, toneMappingButton_, [this, owner] {
        if (!owner.lock()) return;
        toneMappingButton_->setPushed(!toneMappingButton_->isPushed());
        onToneMappingButton();
    });
    QObject::connect(optionsButton_, &QAbstractButton::clicked, optionsButton_, [this, owner] {
        if (owner.lock()) onOptionButton(optionsButton_);
    });
    setView(root);
}

void VXHDROptionsController::viewDidLoad() { updateUI(); }

void VXHDROptionsController::setUrls(const std::vector<ns::URL>& urls) {
    urls_ = urls;
    hdrSettingsModel()->setGhostRefImageIdx(middleIndex(urls_.size()));
    // It was built with the old list, and its reference menu has one item per bracket of that
    // list.
    settingsController_.reset();
    if (isViewLoaded()) validateAlignment();
}

// Loads the stored settings on first use, then overrides two of them: the reference index depends
// on the current list, and the amount starts at 1 whatever was stored.
const std::shared_ptr<VXHDRSettings>& VXHDROptionsController::hdrSettingsModel() {
    if (!settings_) {
        settings_ = VXHDRSettings::storedSettings();
        settings_->setGhostRefImageIdx(middleIndex(urls_.size()));
        settings_->setGhostAmount(1);
    }
    return settings_;
}

// Passing null makes the next hdrSettingsModel() call load the stored settings again.
void VXHDROptionsController::setHdrSettingsModel(const std::shared_ptr<VXHDRSettings>& settings) {
    settings_ = settings;
    updateUI();
}

void VXHDROptionsController::updateUI() {
    if (!isViewLoaded()) return;
    alignmentButton_->setPushed(hdrSettingsModel()->alignment());
    toneMappingButton_->setPushed(hdrSettingsModel()->singleImageToneMapping());
    validateAlignment();
}

// Exactly one of the two switches is offered: alignment needs at least two brackets, while tone
// mapping is for a single image. With an empty list the tone mapping switch stays.
void VXHDROptionsController::validateAlignment() {
    if (!isViewLoaded()) return;
    alignmentButton_->setHidden(urls_.size() < 2);
    toneMappingButton_->setHidden(urls_.size() > 1);
}

void VXHDROptionsController::onAlignmentButton() {
    hdrSettingsModel()->setAlignment(alignmentButton_->isPushed());
    hdrSettingsModel()->store();
}

void VXHDROptionsController::onToneMappingButton() {
    hdrSettingsModel()->setSingleImageToneMapping(toneMappingButton_->isPushed());
    hdrSettingsModel()->store();
}

const std::shared_ptr<VXHDRMergeSettingsController>& VXHDROptionsController::hdrSettingsController() {
    if (!settingsController_) {
        const auto self = std::dynamic_pointer_cast<VXHDRUrlsByEvsProtocol>(shared_from_this());
        settingsController_ = VXHDRMergeSettingsController::hdrSettingViewControllerWithURLs(urls_, hdrSettingsModel(), self);
    }
    return settingsController_;
}

// Acts as a toggle: a click while the popover is open closes it, and the next one creates a new
// popover.
void VXHDROptionsController::onOptionButton(VXButton* sender) {
    if (popover_) {
        // Moving the popover out empties popover_ before closing starts, and clearing the callback
        // leaves the button state to this branch alone.
        auto closing = std::move(popover_);
        closing->closeCallback = nullptr;
        closing->closePopover(this);
        sender->setPushed(false);
        return;
    }
    popover_ = std::make_unique<VXASuperPopoverController>(hdrSettingsController().get(), view()->window());
    KLCommon::setupPopoverController(*popover_, *VXSuperMenuSettingsApplicationStyle::popoverWithApplicationStyleSettings());
    popover_->blocksMouseMoveEventsOfOtherWindows = false;
    const std::weak_ptr<VXViewController> owner = weak_from_this();
    QPointer<VXButton> button = sender;
    // Covers closing by other means than the button. Resetting the popover may destroy this very
    // lambda and its captures, so the reset has to stay the last statement.
    popover_->closeCallback = [this, owner, button] {
        if (!owner.lock()) return;
        if (button) button->setPushed(false);
        popover_.reset();  // the popover allows its last owner to let go from here
    };
    sender->setPushed(true);
    popover_->presentPopoverFromRect(QRectF(sender->rect()), sender, nullptr, VXSuperPopoverController::kArrowAny, true);
}

std::optional<float> VXHDROptionsController::evForURL(const ns::URL& url) const { return vxEvForURL(delegate, url); }
