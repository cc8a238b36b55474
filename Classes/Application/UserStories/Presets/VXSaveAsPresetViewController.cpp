/*
 * Builds the panel with the save button and keeps the button's enabled state in step with the
 * filter count of the document's image-processor view model. That view model is picked up when the
 * view loads, when the main model changes and when the document replaces it; all three go through
 * setImageProcessorModel. A click takes the processor from the document at that moment and hands
 * its active layer to the preset helper.
 */
#include "Classes/Application/UserStories/Presets/VXSaveAsPresetViewController.h"

#include <QHBoxLayout>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Presets/VXPresetHelpers.h"
#include "Classes/Common/KLCommon+UIProperties.h"
#include "Classes/Common/Views/VXButton.h"
#include "Platform/VXServices/Qt/VXSView.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

VXSaveAsPresetViewController::VXSaveAsPresetViewController() : VXViewController("VXSaveAsPresetViewController") {}

// Passes this directly because weak_from_this() has already expired in a destructor, so the rebind
// route could no longer name the observer.
VXSaveAsPresetViewController::~VXSaveAsPresetViewController() {
    if (imageProcessorModel_) imageProcessorModel_->removeObserver(this);
}

VXEditorContext VXSaveAsPresetViewController::editor() const { return VXEditorContext::of(mainModel()); }

void VXSaveAsPresetViewController::loadView() {
    auto* root = new VXSView;
    root->setObjectName(QString::fromStdString(nibName()));
    root->setFixedHeight(kHeight);
    root->setBackgroundColor(
        KLCommon::uiPropertiesColorForKey("VXSaveAsPresetViewControllerBackgroundColorKey").value_or(QColor(35, 35, 35)));
    auto* row = new QHBoxLayout(root);
    // The vertical margins take 12 of the 40 pixels of kHeight, leaving 28 for the button, which
    // is 26 high.
    row->setContentsMargins(8, 6, 8, 6);
    saveButton_ = new VXButton(root);
    saveButton_->setObjectName("saveButton");
    saveButton_->setText(QString::fromStdString(VXSLocalization::localizedStringForKey("Save as Preset")));
    saveButton_->setFixedHeight(26);
    row->addWidget(saveButton_, 1);
    std::weak_ptr<VXViewController> weak = weak_from_this();
    // The button is also the connection's context, so the connection ends with it. The weak
    // pointer turns a click into nothing once the controller is gone.
    QObject::connect(saveButton_, &QAbstractButton::clicked, saveButton_, [weak] {
        if (auto me = std::static_pointer_cast<VXSaveAsPresetViewController>(weak.lock())) me->onSaveButton();
    });
    setView(root);
    const auto doc = editor();
    setImageProcessorModel(doc.imageProcessorWrapper());
    // Needed even after the line above, which refreshes only if the view model changed. When
    // setMainModel has already bound it, the new button would otherwise miss its first state.
    refresh();
}

void VXSaveAsPresetViewController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    // Compared before the base call, which replaces the model that mainModel() returns.
    const bool changed = model != mainModel();
    VXViewController::setMainModel(model);
    if (!changed) return;
    const auto doc = editor();
    setImageProcessorModel(doc.imageProcessorWrapper());
}

// Adds one record to those of the base class, for the moment the document replaces its view model.
// Without a main model to act as sender, the base records are returned alone.
std::vector<std::shared_ptr<VXNotificationObserver>> VXSaveAsPresetViewController::notificationObserversForMainModel() {
    auto records = VXViewController::notificationObserversForMainModel();
    auto self = std::dynamic_pointer_cast<VXSaveAsPresetViewController>(weak_from_this().lock());
    auto sender = std::dynamic_pointer_cast<VXObject>(mainModel());
    if (!self || !sender) return records;
    std::weak_ptr<VXSaveAsPresetViewController> weak = self;
    records.push_back(VXImageProcessorViewModel::replacementObserver(self, sender, [weak] {
        if (auto s = weak.lock()) {
            const auto doc = s->editor();
            s->setImageProcessorModel(doc.imageProcessorWrapper());
        }
    }));
    return records;
}

// rebind works on the imageProcessorModel_ member itself and moves this observer to the new view
// model; the button is refreshed only when it reports a change.
void VXSaveAsPresetViewController::setImageProcessorModel(const std::shared_ptr<VXImageProcessorViewModel>& model) {
    if (VXImageProcessorViewModel::rebind(imageProcessorModel_, model,
                                          std::dynamic_pointer_cast<VXModelObserver>(weak_from_this().lock())))
        refresh();
}

void VXSaveAsPresetViewController::didChangeFiltersCount(VXImageProcessorViewModel& model) {
    // Ignores a count that comes from a view model other than the bound one.
    if (&model == imageProcessorModel_.get()) refresh();
}

// May run before loadView, when the button pointer is still null. No view model or a count of 0
// disables the button; a count of 1 is enough to enable it.
void VXSaveAsPresetViewController::refresh() {
    if (saveButton_) saveButton_->setEnabled(imageProcessorModel_ && imageProcessorModel_->filtersCount() != 0);
}

void VXSaveAsPresetViewController::onSaveButton() { createNewPreset(saveButton_); }

// Does nothing when the document has no processor. The sender widget is passed on to the helper.
void VXSaveAsPresetViewController::createNewPreset(QWidget* sender) {
    const auto doc = editor();
    const auto processor = doc.imageProcessor();
    if (!processor) return;
    VXPresetHelpers::create(sender, processor->activeLayer(), processor);
}

VX_REGISTER_CLASS(VXSaveAsPresetViewController)
