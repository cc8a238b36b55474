/*
 * Lays out an amount control above a "Brush" button and ties both to the first sub-layer of the
 * view model's layer. setViewModel picks that sub-layer, and both it and viewDidLoad finish in
 * configureView, which does nothing until the view exists, so either may come first.
 * settingsForOperation then points the one kept settings object at the current effect and
 * sub-layer.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXDodgeBurnViewController/VXDodgeBurnViewController.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Classes/Application/UserStories/Layers/VXLayerEffectsAmountViewController/VXLayerEffectsAmountViewController.h"
#include "Classes/Service/Services/ToolSettings/VXDodgeBurnSettings.h"
#include "Platform/VXClasses/VXObject.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

VXDodgeBurnViewController::~VXDodgeBurnViewController() = default;

std::shared_ptr<VXFilterSettingsProtocol> VXDodgeBurnViewController::makeEffectSettings() const {
    return std::make_shared<VXDodgeBurnSettings>();
}

const std::shared_ptr<VXDodgeBurnSettings>& VXDodgeBurnViewController::settings() {
    // The unchecked cast holds because makeEffectSettings creates exactly this type; an override
    // returning another type would break it.
    if (!settings_) settings_ = std::static_pointer_cast<VXDodgeBurnSettings>(makeEffectSettings());
    return settings_;
}

void VXDodgeBurnViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName("VXDodgeBurnViewController");
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(1, 6, 1, 6);
    column->setSpacing(4);
    amountContainer_ = new VXContainer(root);
    amountContainer_->setObjectName("amountContainer");
    amountContainer_->setFixedHeight(20);
    column->addWidget(amountContainer_);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 0, 8, 0);
    auto* brush = makeOperationButton(root);
    brush->setText(QString::fromStdString(VXSLocalization::localizedStringForKey("Brush")));
    brush->setFixedHeight(20);
    row->addWidget(brush, 1);
    column->addLayout(row);
    // The fixed parts need 6 + 20 + 4 + 20 + 6 = 56 of the 60 in kHeight, and the stretch takes
    // the rest at the bottom.
    column->addStretch(1);
    root->setFixedHeight(int(kHeight));
    setView(root);
}

void VXDodgeBurnViewController::viewDidLoad() {
    VXSegmentModeEffectViewController::viewDidLoad();
    configureView();
}

void VXDodgeBurnViewController::setViewModel(const std::shared_ptr<VXEffectViewModel>& model) {
    VXSegmentModeEffectViewController::setViewModel(model);
    const auto layer = model ? model->layer() : nullptr;
    // decltype does not evaluate its operand, so a null layer is not dereferenced here; it yields
    // an empty list, which leaves dodgeBurnLayer_ null below.
    const auto subLayers = layer ? layer->subLayers() : decltype(layer->subLayers()){};
    dodgeBurnLayer_ = subLayers.empty() ? nullptr : subLayers.front();
    configureView();
}

void VXDodgeBurnViewController::configureView() {
    if (!isViewLoaded()) return;
    // The old slider leaves the container first, so its controller takes its view with it.
    if (amountContainer_) amountContainer_->removeContent();
    // A new controller is made on each call, also for a null sub-layer, and the assignment drops
    // the panel's hold on the previous one.
    amountViewController_ = std::make_shared<VXLayerAmountViewController>(dodgeBurnLayer_);
    if (amountContainer_) amountContainer_->addContentWithFitToSize(amountViewController_->view());
    // The next transition decides for a panel with something to paint.
    if (auto* button = operationButton()) button->setEnabled(dodgeBurnLayer_ != nullptr);
}

bool VXDodgeBurnViewController::shouldEnableOperationButton() const {
    return dodgeBurnLayer_ && VXSegmentModeEffectViewController::shouldEnableOperationButton();
}

std::shared_ptr<VXFilterSettingsProtocol> VXDodgeBurnViewController::settingsForOperation() {
    const auto& brush = settings();
    // Effect and layer are written again on every call because the settings object outlives a
    // change of view model and would otherwise still refer to the former ones.
    brush->setEffect(viewModel() ? viewModel()->effect() : nullptr);
    brush->setLayer(dodgeBurnLayer_);
    return brush;
}

VX_REGISTER_CLASS(VXDodgeBurnViewController)
