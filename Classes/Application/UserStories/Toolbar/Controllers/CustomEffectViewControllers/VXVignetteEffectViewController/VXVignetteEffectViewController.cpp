/*
 * Builds the vignette panel's rows and its "Set Center" button, binds each row to an effect
 * parameter by identifier, and turns a centre placed on the canvas into the effect's two offset
 * parameters. Rows are created in loadView and bound by configureView, which runs after loading
 * and again at each model change. The centre arrives as a notification from the current model's
 * effect; validateOffset then copies it from the shared vignette settings and closes the
 * operation.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXVignetteEffectViewController/VXVignetteEffectViewController.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/ToolSettings/VXFilterSettings.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Platform/VXClasses/VXObject.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"

VXVignetteEffectViewController::~VXVignetteEffectViewController() { offsetObservation_.remove(); }

std::shared_ptr<VXFilterSettingsProtocol> VXVignetteEffectViewController::makeEffectSettings() const {
    return std::make_shared<VXVignetteSettings>();
}

void VXVignetteEffectViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName("VXVignetteEffectViewController");
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(1, 6, 1, 6);
    column->setSpacing(4);
    const auto container = [&](const char* name) {
        auto* c = new VXContainer(root);
        c->setObjectName(name);
        c->setFixedHeight(22);
        column->addWidget(c);
        return c;
    };
    styleContainer_ = container("styleContainer");
    amountContainer_ = container("amountContainer");
    sizeContainer_ = container("sizeContainer");
    roundnessContainer_ = container("roundnessContainer");
    featherContainer_ = container("featherContainer");
    brightnessContainer_ = container("brightnessContainer");
    cropModeContainer_ = container("cropModeContainer");
    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 0, 8, 0);
    auto* place = makeOperationButton(root);
    place->setText(QString::fromStdString(VXSLocalization::localizedStringForKey("Set Center")));
    place->setFixedHeight(20);
    row->addWidget(place, 1);
    column->addLayout(row);
    column->addStretch(1);
    // Seven rows of 22, the button's 20, seven gaps of 4 and margins of 12 take 214 of the 218
    // pixels; the stretch absorbs the rest.
    root->setFixedHeight(int(kHeight));
    setView(root);
}

void VXVignetteEffectViewController::viewDidLoad() {
    VXSegmentModeEffectViewController::viewDidLoad();
    configureView();
}

void VXVignetteEffectViewController::setViewModel(const std::shared_ptr<VXEffectViewModel>& model) {
    // The old effect is dropped before the base class switches models, so its announcements cannot
    // reach a panel that shows another one. With a null model, or one without an effect, nothing
    // is observed afterwards.
    offsetObservation_.remove();
    VXSegmentModeEffectViewController::setViewModel(model);
    if (const auto effect = model ? model->effect() : nullptr) {
        // The handler holds a weak pointer, so the registration does not keep the controller
        // alive, and a late announcement finds nothing to call.
        std::weak_ptr<VXViewController> weak = weak_from_this();
        offsetObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
            kVXVignetteOffsetNotification, vxIdentity(effect.get()), [weak](const ns::Notification& n) {
                if (auto me = std::static_pointer_cast<VXVignetteEffectViewController>(weak.lock())) me->validateOffset(n);
            });
    }
    configureView();
}

void VXVignetteEffectViewController::configureView() {
    const std::pair<VXContainer*, const char*> places[] = {
        {styleContainer_, "DarkMode"},       {amountContainer_, "Amount"},          {sizeContainer_, "Vignette Size"},
        {roundnessContainer_, "Roundness"},  {featherContainer_, "Feather"},        {brightnessContainer_, "Inner Light"},
        {cropModeContainer_, "CropMode"},
    };
    for (const auto& [container, identifier] : places) configureContainer(container, identifier);
}

void VXVignetteEffectViewController::validateOffset(const ns::Notification&) {
    const auto effect = viewModel() ? viewModel()->effect() : nullptr;
    auto state = appState();
    if (!effect || !state) return;
    // The history step is registered before the parameters change; keep this order when adding
    // further writes.
    if (const auto history = effect->historyManager()) history->registerHistoryWithActionName(kCenterAdjustedActionName);
    if (const auto* settings = state->vignetteSettings()) {
        const ns::Point offset = settings->offset();
        if (const auto x = paramForIdentifier("Offset X")) x->setValue(offset.x);
        // The sign flips here: a stored offset of (0.2, 0.3) becomes Offset X 0.2 and Offset Y
        // -0.3.
        if (const auto y = paramForIdentifier("Offset Y")) y->setValue(-offset.y);
    }
    // This also runs when there are no vignette settings, so the mode ends even if no offset was
    // written.
    closeOperation();
}

VX_REGISTER_CLASS(VXVignetteEffectViewController)
