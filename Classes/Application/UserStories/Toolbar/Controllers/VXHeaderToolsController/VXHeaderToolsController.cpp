/*
 * Builds the bar of three toggle buttons and two labels, and keeps them in step with the editor's
 * app state and image processor. A click flips a flag in the app state, and the buttons are then
 * redrawn from that state, never from the click itself. Notifications run the same two refresh
 * methods, updateButtonState and updateLabels, so changes made elsewhere show up too. Both do
 * nothing until the view is loaded.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXHeaderToolsController/VXHeaderToolsController.h"

#include <QHBoxLayout>
#include <cstdio>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Common/KLCommon+UIProperties.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Platform/VXServices/Qt/VXLocalizedTextField.h"
#include "Platform/VXServices/Qt/VXSView.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/Utils/VXImageUtils.h"

namespace {

// The title is a localization key, while name is the fixed object name and stays the same in every
// language. The parent widget owns the button.
VXButton* toggle(QWidget* parent, const char* name, const char* title) {
    auto* b = new VXButton(parent);
    b->setObjectName(name);
    b->setText(QString::fromStdString(VXSLocalization::localizedStringForKey(title)));
    b->setFixedHeight(20);
    QFont font = b->font();
    font.setPixelSize(11);
    b->setFont(font);
    return b;
}

}  // namespace

VXHeaderToolsController::VXHeaderToolsController() : VXViewController("VXHeaderToolsController") {}

// Looked up from the main model on each call, so no editor is held over when the model changes.
VXEditorContext VXHeaderToolsController::editor() const { return VXEditorContext::of(mainModel()); }

void VXHeaderToolsController::loadView() {
    auto* root = new VXSView;
    root->setObjectName(QString::fromStdString(nibName()));
    root->setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(root);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    histogramButton_ = toggle(root, "histogramButton", "Histogram");
    layersButton_ = toggle(root, "layersButton", "Layers");
    infoButton_ = toggle(root, "infoButton", "Info");
    sizeLabel_ = new VXLocalizedTextField(root);
    sizeLabel_->setObjectName("sizeLabel");
    bitsLabel_ = new VXLocalizedTextField(root);
    bitsLabel_->setObjectName("bitsLabel");
    for (VXLocalizedTextField* l : {sizeLabel_.data(), bitsLabel_.data()}) l->setStyleSheet("color: #a0a0a0; font-size: 11px;");
    row->addWidget(histogramButton_);
    row->addWidget(layersButton_);
    row->addWidget(infoButton_);
    row->addStretch(1);
    row->addWidget(sizeLabel_);
    row->addWidget(bitsLabel_);
    // Using root as the context object ends these connections when the view is destroyed.
    QObject::connect(histogramButton_, &QAbstractButton::clicked, root, [this] { onHistogramButton(); });
    QObject::connect(layersButton_, &QAbstractButton::clicked, root, [this] { onLayersButton(); });
    QObject::connect(infoButton_, &QAbstractButton::clicked, root, [this] { onInfoButton(); });
    root->setBackgroundColor(
        KLCommon::uiPropertiesColorForKey("VXHeaderToolsControllerBackgroundColorKey").value_or(QColor(42, 42, 42)));
    setView(root);
    // Has to follow setView, as updateUI returns early while no view is loaded.
    updateUI();
}

void VXHeaderToolsController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    // The base class stores the model first, because updateUI reads it back through editor().
    VXViewController::setMainModel(model);
    updateUI();
}

// Builds the records that tie notifications to the two refresh methods. The handlers hold the
// controller weakly, so a record does not keep it alive. Without an editor, or before a shared_ptr
// owns the controller, the list is empty.
std::vector<std::shared_ptr<VXNotificationObserver>> VXHeaderToolsController::notificationObserversForMainModel() {
    std::vector<std::shared_ptr<VXNotificationObserver>> records;
    auto self = std::dynamic_pointer_cast<VXHeaderToolsController>(weak_from_this().lock());
    const auto editor = this->editor();
    if (!self || !editor) return records;
    std::weak_ptr<VXHeaderToolsController> weak = self;
    auto add = [&](const std::string& name, void (VXHeaderToolsController::*handler)(), const std::shared_ptr<VXObject>& sender) {
        records.push_back(VXNotificationObserver::instanceWithTarget(
            self, [weak, handler](const ns::Notification&) { if (auto s = weak.lock()) ((*s).*handler)(); }, name, sender));
    };
    using C = VXHeaderToolsController;
    // The app state serves as the sender of these three, so that another document's state does not
    // refresh this bar.
    if (auto state = std::dynamic_pointer_cast<VXObject>(editor.appState())) {
        add(kVXToolbarUpdateNotification, &C::updateButtonState, state);
        add(kVXAppStateShowInfoChangeNotification, &C::updateButtonState, state);
        add(kVXPreviewConfigureOriginalImageNotification, &C::updateLabels, state);
    }
    // Registered without a particular sender, unlike the ones above.
    add(kVXImageProcessorCropDescriptionDidChange, &C::updateLabels, nullptr);
    auto base = VXViewController::notificationObserversForMainModel();
    records.insert(records.end(), base.begin(), base.end());
    return records;
}

void VXHeaderToolsController::onHistogramButton() {
    const auto editor = this->editor();
    if (auto state = editor.appState()) state->setHistogramVisible(!state->isHistogramVisible());
    // Runs even without an app state, in which case the button goes back to not pushed.
    updateButtonState();
}

void VXHeaderToolsController::onLayersButton() {
    const auto editor = this->editor();
    if (auto state = editor.appState()) state->setLayersVisible(!state->isLayersVisible());
    updateButtonState();
}

void VXHeaderToolsController::onInfoButton() {
    const auto editor = this->editor();
    if (auto state = editor.appState()) state->setImageInfoAvailable(!state->isImageInfoAvailable(), true);
    updateButtonState();
}

void VXHeaderToolsController::updateUI() {
    if (!isViewLoaded()) return;
    updateButtonState();
    // Without an editor the labels keep their last text, while the buttons above have already been
    // cleared.
    if (editor()) updateLabels();
}

void VXHeaderToolsController::updateButtonState() {
    if (!isViewLoaded()) return;
    const auto editor = this->editor();
    auto state = editor.appState();
    histogramButton_->setPushed(state && state->isHistogramVisible());
    layersButton_->setPushed(state && state->isLayersVisible());
    infoButton_->setPushed(state && state->isImageInfoAvailable());
}

uint64_t VXHeaderToolsController::bitDepthOf(const VXEditorContext& editor) {
    const std::string original = editor.originalImagePath();
    if (original.empty()) return 0;
    // Tested before the file is read, so a bracketed set reports 32 whatever depth its original
    // has.
    if (editor.bracketURLs().size() >= 2) return 32;
    const int32_t depth = VXImageUtils::colorDepthAtPath(editor.cachedUrlForPath(original).path());
    // A negative result must not reach the cast: -1 would turn into 18446744073709551615. It
    // becomes 0 instead, while 16 stays 16.
    return depth > 0 ? uint64_t(depth) : 0;
}

void VXHeaderToolsController::updateLabels() {
    const auto editor = this->editor();
    // Until the image processor has loaded a picture the labels are left as they are.
    if (!isViewLoaded() || !editor || !editor.imageProcessor() || !editor.imageProcessor()->isLoaded()) return;
    const ns::Size size = editor.imageProcessor()->imageSize();
    // The cast drops fractions, so a width of 4000.7 is shown as 4000.
    const auto w = (unsigned long)(size.width), h = (unsigned long)(size.height);
    // Large enough for the longest text: two numbers of up to 20 digits, six other characters and
    // the terminator make 47.
    char text[64];
    std::snprintf(text, sizeof text, "%lu x %lu px", w, h);
    sizeLabel_->setStringValue(text);
    // A picture with no width or no height hides the size label, so "0 x 0 px" is never seen.
    sizeLabel_->setVisible(w != 0 && h != 0);
    // The depth label has no such rule: a depth of 0 reads "0-bit".
    std::snprintf(text, sizeof text, "%lu-bit", (unsigned long)bitDepthOf(editor));
    bitsLabel_->setStringValue(text);
}

VX_REGISTER_CLASS(VXHeaderToolsController)
