#include "Classes/Application/UserStories/Presets/VXSaveAsPresetViewController.h"

#include <QHBoxLayout>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/Presets/VXPresetHelpers.h"
#include "Classes/Common/KLCommon.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/Views/VXBackgroundView.h"
#include "Classes/Common/Views/VXButton.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

VXSaveAsPresetViewController::~VXSaveAsPresetViewController() {
    if (imageProcessorModel_) imageProcessorModel_->removeObserver(this);
}

VXDocument* VXSaveAsPresetViewController::document() const { return dynamic_cast<VXDocument*>(mainModel().get()); }

void VXSaveAsPresetViewController::loadView() {
    auto* root = new VXBackgroundView;
    root->setObjectName("VXSaveAsPresetViewController");
    root->setBackgroundColor(
        KLCommon::uiPropertiesColorForKey("VXSaveAsPresetViewControllerBackgroundColorKey").value_or(QColor(42, 42, 42)));
    root->setFixedHeight(kHeight);
    auto* layout = new QHBoxLayout(root);
    layout->setContentsMargins(10, 4, 10, 4);
    saveButton_ = new VXButton;
    saveButton_->setParent(root);
    saveButton_->setObjectName("saveButton");
    saveButton_->setText(QString::fromStdString(VXSLocalization::localizedStringForKey("Save As Preset...")));
    layout->addStretch();
    layout->addWidget(saveButton_);
    layout->addStretch();
    setView(root);
    QObject::connect(saveButton_, &QAbstractButton::clicked, root, [this] { createNewPreset(); });
    bindToModel();
    refresh();
}

void VXSaveAsPresetViewController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    const bool changed = model != mainModel();
    VXViewController::setMainModel(model);
    if (changed) bindToModel();
    refresh();
}

std::vector<std::shared_ptr<VXNotificationObserver>> VXSaveAsPresetViewController::notificationObserversForMainModel() {
    auto records = VXViewController::notificationObserversForMainModel();
    auto self = std::dynamic_pointer_cast<VXSaveAsPresetViewController>(weak_from_this().lock());
    auto sender = std::dynamic_pointer_cast<VXObject>(mainModel());
    if (!self || !sender) return records;
    std::weak_ptr<VXSaveAsPresetViewController> weak = self;
    records.push_back(VXNotificationObserver::instanceWithTarget(
        self,
        [weak](const ns::Notification&) {
            if (auto s = weak.lock()) {
                s->bindToModel();
                s->refresh();
            }
        },
        VXDocumentNotification::didChangeImageProcessorWrapper(), sender));
    return records;
}

void VXSaveAsPresetViewController::bindToModel() {
    auto* doc = document();
    const auto model = doc ? doc->imageProcessorWrapper() : nullptr;
    if (model == imageProcessorModel_) return;
    if (imageProcessorModel_) imageProcessorModel_->removeObserver(this);
    imageProcessorModel_ = model;
    if (imageProcessorModel_) imageProcessorModel_->addObserver(std::dynamic_pointer_cast<VXModelObserver>(weak_from_this().lock()));
}

void VXSaveAsPresetViewController::didChangeFiltersCount(VXImageProcessorViewModel& model) {
    if (&model == imageProcessorModel_.get()) refresh();
}

void VXSaveAsPresetViewController::refresh() {
    if (saveButton_) saveButton_->setEnabled(imageProcessorModel_ && imageProcessorModel_->filtersCount() != 0);
}

void VXSaveAsPresetViewController::createNewPreset() {
    auto* doc = document();
    const auto processor = doc ? doc->imageProcessor() : nullptr;
    if (!processor || !processor->activeLayer()) return;
    VXPresetHelpers::create(saveButton_, processor->activeLayer(), processor);
}

VX_REGISTER_CLASS(VXSaveAsPresetViewController)
