/*
 * Builds the input page and ties its widgets to the model, the thumbnail store and the grid. Files
 * from the open panel or a drop meet in addURLs, which starts a read on the model's queue; the
 * model then calls back, and the page reloads the grid and runs adjustUI. adjustUI derives button,
 * hint and spinner states from two facts, the number of URLs and whether a read is under way. The
 * include-subfolders setting is kept in step between user defaults, the page's check box and the
 * panel's check box. Leaving goes through handlers that the owner sets.
 */
#include "Classes/Application/UserStories/BatchProcessing/VXBatchPreviewController.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "Classes/Application/UserStories/BatchProcessing/VXBatchAppearance.h"
#include "Classes/Application/UserStories/BatchProcessing/VXBatchPreviewCollectionViewConrtoller.h"
#include "Classes/Application/UserStories/BatchProcessing/VXThumbBatchPreview.h"
#include "Classes/Common/KLCommon+Alerts.h"
#include "Classes/Common/NSObject+ProperClass.h"
#include "Classes/Common/VXCommonHelper.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/OpenPanel.h"
#include "Platform/AppKit/Qt/SavePanel.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/Qt/VXSOpenDragView.h"
#include "Platform/VXServices/Qt/VXSSpinner.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"

VX_REGISTER_CLASS(VXBatchPreviewController)

namespace {

// The page's root: keys that reach it go to the page.
class KeyView : public QWidget {
public:
    std::function<void(QKeyEvent*)> keyDown;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (keyDown) keyDown(event);
        // The base class ignores a key it has no use for, which lets Qt offer it to the parent
        // widget.
        QWidget::keyPressEvent(event);
    }
};

// The mask drops modifiers such as the keypad flag, so they don't count. Shift+Escape keeps the
// Shift bit and is refused.
bool isPlainEscape(const QKeyEvent* event) {
    const auto mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return event->key() == Qt::Key_Escape && mods == Qt::NoModifier;
}

// Adapts the drop view's callbacks to the page. It holds a plain reference, so it must not be used
// after the page is gone; the page owns it through dragDelegate_.
class DropDelegate : public VXSOpenDragViewDelegate {
public:
    explicit DropDelegate(VXBatchPreviewController& page) : page_(page) {}
    int openDragViewValidateURLs(VXSOpenDragView*, const std::vector<ns::URL>& urls) override {
        return page_.validateDrop(urls) ? VXSOpenDragView::kDragOperationCopy : VXSOpenDragView::kDragOperationNone;
    }
    void openDragViewDidReceiveURLs(VXSOpenDragView*, const std::vector<ns::URL>& urls) override { page_.addURLs(urls); }

private:
    VXBatchPreviewController& page_;
};

}  // namespace

VXBatchPreviewController::VXBatchPreviewController() : ns::ViewController("VXBatchPreviewController") {}

// The members are tested directly because the accessors would create what is missing, and model()
// would also call shared_from_this(), which throws once the last owner is gone.
VXBatchPreviewController::~VXBatchPreviewController() {
    if (model_) model_->clearUrlParsingQueue();
    if (batchThumb_) batchThumb_->clearThumbs();
}

// Created on first use. shared_from_this() needs the page to be owned by a shared_ptr already, so
// neither this nor anything that calls it may run from the constructor.
const std::shared_ptr<VXBatchPreviewModel>& VXBatchPreviewController::model() {
    if (!model_) {
        model_ = VXProperClass::newInstanceAs<VXBatchPreviewModel>("VXBatchPreviewModel");
        model_->setDelegate(std::static_pointer_cast<VXBatchPreviewModelDelegate>(shared_from_this()));
    }
    return model_;
}

const std::shared_ptr<VXThumbBatchPreview>& VXBatchPreviewController::batchThumb() {
    if (!batchThumb_) batchThumb_ = std::make_shared<VXThumbBatchPreview>();
    return batchThumb_;
}

// The grid gets the same model and thumbnail store as the page, and the page itself as a raw
// delegate pointer. That pointer holds because the page owns the grid controller.
VXBatchPreviewCollectionViewConrtoller& VXBatchPreviewController::singleCollectionController() {
    if (!singleCollectionController_)
        singleCollectionController_ = std::make_unique<VXBatchPreviewCollectionViewConrtoller>(model(), batchThumb(), this);
    return *singleCollectionController_;
}

void VXBatchPreviewController::loadView() {
    auto* root = new KeyView;
    root->setObjectName("VXBatchPreviewController");
    root->setFocusPolicy(Qt::StrongFocus);
    root->keyDown = [this](QKeyEvent* e) { keyDown(e); };
    root->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    headerView_ = new QWidget(root);
    headerView_->setObjectName("headerView");
    headerView_->setAutoFillBackground(true);
    auto* header = new QHBoxLayout(headerView_);
    buttonContainer_ = new QWidget(headerView_);
    buttonContainer_->setObjectName("buttonContainer");
    header->addWidget(buttonContainer_);
    header->addStretch(1);
    layout->addWidget(headerView_);

    dragView_ = new VXSOpenDragView(root);
    dragView_->setObjectName("dragView");
    auto* dropLayout = new QStackedLayout(dragView_);
    // StackAll leaves both layers shown at once instead of one at a time, so adjustUI decides by
    // hand which of grid background and hint is visible.
    dropLayout->setStackingMode(QStackedLayout::StackAll);
    collectionsBackground_ = new QWidget(dragView_);
    collectionsBackground_->setObjectName("collectionsBackgroundView");
    auto* backgroundLayout = new QVBoxLayout(collectionsBackground_);
    backgroundLayout->setContentsMargins(0, 0, 0, 0);
    previewContainer_ = new QWidget(collectionsBackground_);
    previewContainer_->setObjectName("previewContainer");
    previewContainer_->setFocusPolicy(Qt::StrongFocus);
    // The layout installs itself on the container, which owns it from then on.
    // addToPreviewContainer casts the container's layout back to this type, so another kind of
    // layout here would break it.
    new QStackedLayout(previewContainer_);
    backgroundLayout->addWidget(previewContainer_);
    dragPreviewView_ = new QWidget(dragView_);
    dragPreviewView_->setObjectName("dragPreviewView");
    auto* hint = new QVBoxLayout(dragPreviewView_);
    hint->addStretch(1);
    auto* hintText = new QLabel(vxLocalizedQString("Drag and drop images or folders here"), dragPreviewView_);
    hintText->setAlignment(Qt::AlignCenter);
    hint->addWidget(hintText);
    loadButton_ = new QPushButton(vxLocalizedQString("Load Images..."), dragPreviewView_);
    loadButton_->setObjectName("loadButton");
    hint->addWidget(loadButton_, 0, Qt::AlignHCenter);
    hint->addStretch(1);
    dropLayout->addWidget(collectionsBackground_);
    dropLayout->addWidget(dragPreviewView_);
    layout->addWidget(dragView_, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(12, 8, 12, 8);
    closeButton_ = new QPushButton(vxLocalizedQString("Cancel"), root);
    closeButton_->setObjectName("closeButton");
    includeSubfoldersCheckBox_ = new QCheckBox(vxLocalizedQString("Include subfolders"), root);
    includeSubfoldersCheckBox_->setObjectName("includeSubfoldersCheckBox");
    addMoreButton_ = new QPushButton(vxLocalizedQString("Add More Images..."), root);
    addMoreButton_->setObjectName("addMoreImagesButton");
    spinner_ = new VXSSpinner(root);
    processingLabel_ = new QLabel(vxLocalizedQString("Processing..."), root);
    processingLabel_->setObjectName("processingLabel");
    processButton_ = new QPushButton(vxLocalizedQString("Next"), root);
    processButton_->setObjectName("processButton");
    processButton_->setDefault(true);
    bottom->addWidget(closeButton_);
    bottom->addWidget(includeSubfoldersCheckBox_);
    bottom->addStretch(1);
    bottom->addWidget(spinner_);
    bottom->addWidget(processingLabel_);
    bottom->addWidget(addMoreButton_);
    bottom->addWidget(processButton_);
    layout->addLayout(bottom);

    // Passing root as context ends each connection when root is destroyed, so a button cannot call
    // into the page through a dead view.
    QObject::connect(loadButton_, &QPushButton::clicked, root, [this] { loadImagesButtonPressed(); });
    QObject::connect(addMoreButton_, &QPushButton::clicked, root, [this] { loadImagesButtonPressed(); });
    QObject::connect(processButton_, &QPushButton::clicked, root, [this] { processButtonPressed(); });
    QObject::connect(closeButton_, &QPushButton::clicked, root, [this] { closeBatch(); });
    // clicked fires for the user's action but not for setChecked, so
    // updateCheckboxesIncludeSubfolders can set the box without starting this handler again.
    QObject::connect(includeSubfoldersCheckBox_, &QCheckBox::clicked, root, [this] { includeSubfoldersChange(); });
    // The root has to be set before awakeFromNib: configureUI asks for view(), and adjustUI
    // returns early while no view is loaded.
    setView(root);
    awakeFromNib();
}

// The setup steps use the widgets made in loadView. adjustUI comes last so that the first visible
// state follows from the model's contents.
void VXBatchPreviewController::awakeFromNib() {
    processButton_->setEnabled(false);
    configureButtonContainer();
    configurePreviewContainer();
    configureIncludeSubfolder();
    configureDrag();
    configureUI();
    adjustUI();
}

void VXBatchPreviewController::configureButtonContainer() { buttonContainer_->hide(); }

void VXBatchPreviewController::addToPreviewContainer(QWidget* list) {
    static_cast<QStackedLayout*>(previewContainer_->layout())->addWidget(list);
}

void VXBatchPreviewController::configurePreviewContainer() { addToPreviewContainer(singleCollectionController().view()); }

// Testing for the key itself tells a setting never stored from a stored false. On the first run
// true is written; afterwards the user's choice stands.
void VXBatchPreviewController::configureIncludeSubfolder() {
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    if (!defaults.objectForKey(kVXBatchPreviewIncludeSubfoldersKey)) {
        defaults.setBool(kVXBatchPreviewIncludeSubfoldersKey, true);
        defaults.synchronize();
    }
    updateCheckboxesIncludeSubfolders(defaults.boolForKey(kVXBatchPreviewIncludeSubfoldersKey));
}

// The view receives a raw pointer, so dragDelegate_ has to keep the object alive.
void VXBatchPreviewController::configureDrag() {
    dragDelegate_ = std::make_shared<DropDelegate>(*this);
    dragView_->setDelegate(dragDelegate_.get());
}

void VXBatchPreviewController::configureUI() {
    VXBatchAppearance::setBackgroundColorForKey(view(), "VXBatchProcessingBackgroundColor");
    VXBatchAppearance::setBackgroundColorForKey(headerView_, "VXBatchProcessingHeaderColor");
}

// Undoes the suspension made by processButtonPressed, so thumbnails are generated again when the
// user comes back to the page.
void VXBatchPreviewController::viewWillAppear() { batchThumb()->setGenerateThumbSuspended(false); }

// Sets the page's box and the state handed to the next open panel together, so the two don't drift
// apart.
void VXBatchPreviewController::updateCheckboxesIncludeSubfolders(bool on) {
    includeSubfoldersCheckBox_->setChecked(on);
    accessoryState_ = on;
}

void VXBatchPreviewController::includeSubfoldersChange() {
    const bool on = includeSubfoldersCheckBox_->isChecked();
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    defaults.setBool(kVXBatchPreviewIncludeSubfoldersKey, on);
    defaults.synchronize();
    updateCheckboxesIncludeSubfolders(on);
}

// Called while the panel is still open. The new setting is stored at once and stays even if the
// panel is then cancelled.
void VXBatchPreviewController::includeSubfoldersOpenPanelChange(bool on) {
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    defaults.setBool(kVXBatchPreviewIncludeSubfoldersKey, on);
    defaults.synchronize();
    updateCheckboxesIncludeSubfolders(on);
}

void VXBatchPreviewController::loadImagesButtonPressed() {
    ns::OpenPanel panel;
    panel.allowedFileTypes = VXCommonHelper::imageExtensions();
    panel.allowsMultipleSelection = true;
    panel.canChooseDirectories = true;
    panel.canChooseFiles = true;
    // The last directory is stored as a URL string, so it is turned back into a path for the
    // panel.
    panel.directory = ns::URL::URLWithString(ns::UserDefaults::standardUserDefaults().stringForKey(kVXLastOpenedDirectoryPreviewKey)).path();
    panel.accessoryCheckBoxTitle = VXSLocalization::localizedStringForKey("Include subfolders");
    panel.accessoryCheckBoxState = accessoryState_;
    panel.accessoryCheckBoxChanged = [this](bool on) { includeSubfoldersOpenPanelChange(on); };
    // Anything but OK leaves both the remembered directory and the list untouched.
    if (panel.runModal() != ns::ModalResponseOK) return;
    if (!panel.currentDirectory.empty())
        ns::UserDefaults::standardUserDefaults().setString(kVXLastOpenedDirectoryPreviewKey,
                                                           ns::URL::fileURLWithPath(panel.currentDirectory).absoluteString());
    std::vector<ns::URL> urls;
    for (const std::string& p : panel.paths) urls.push_back(ns::URL::fileURLWithPath(p));
    addURLs(urls);
}

// The model marks itself as reading before its addURLs returns, so the adjustUI at the end already
// sees a read under way. With an empty list that means spinner on, hint hidden and Next disabled
// until the model reports back. The subfolder choice is taken now, so a later click on the box
// does not affect this read.
void VXBatchPreviewController::addURLs(const std::vector<ns::URL>& urls) {
    processButton_->setEnabled(false);
    loadButton_->setEnabled(false);
    dragPreviewView_->hide();
    collectionsBackground_->show();
    model()->addURLs(urls, includeSubfoldersCheckBox_->isChecked());
    adjustUI();
}

// One acceptable entry is enough to take the whole drop; the read sorts out the rest. A plain
// folder counts without a look inside, while a drop made up of images already in the list is
// refused.
bool VXBatchPreviewController::validateDrop(const std::vector<ns::URL>& urls) {
    for (const ns::URL& url : urls) {
        unsigned type = VXBatchPreviewModel::FileTypeInvalid;
        if (model()->isUrlValidForBatch(url, &type)) return true;
    }
    return false;
}

// Thumbnail generation is paused before the model is handed on; viewWillAppear resumes it.
void VXBatchPreviewController::processButtonPressed() {
    batchThumb()->setGenerateThumbSuspended(true);
    if (completionHandler) completionHandler(model());
}

void VXBatchPreviewController::closeBatch() {
    if (closeBatchHandler) closeBatchHandler();
}

void VXBatchPreviewController::keyDown(QKeyEvent* event) {
    if (isPlainEscape(event)) clearAndClose();
}

// The grid's keys arrive here instead of through the root widget, and are treated in the same way.
void VXBatchPreviewController::previewCollection(QKeyEvent* event) {
    if (isPlainEscape(event)) clearAndClose();
}

// The model empties its list in a later turn of the main queue, so this adjustUI may still see the
// old count. The change callback that follows reloads the grid and adjusts the page again.
void VXBatchPreviewController::clearPhotos() {
    model()->clearPhotos();
    adjustUI();
}

void VXBatchPreviewController::cancelProcessingAndClearPhotos() {
    if (!model()->parsingURLs()) clearPhotos();
}

void VXBatchPreviewController::clearThumbs() { batchThumb()->clearThumbs(); }

void VXBatchPreviewController::cancelGeneratingThumbs() {
    cancelProcessingAndClearPhotos();
    model()->clearUrlParsingQueue();
    clearThumbs();
}

void VXBatchPreviewController::clearAndClose() {
    cancelGeneratingThumbs();
    if (closeBatchHandler) closeBatchHandler();
}

void VXBatchPreviewController::reloadData() { singleCollectionController().reloadData(); }

// Examples: no URLs and no read shows the hint with Next disabled; no URLs during a read shows
// spinner and label; 3 URLs during a read show the grid and label without the spinner; 3 URLs and
// no read enable Next. Subclasses and callbacks may call this before the view exists, hence the
// early return.
void VXBatchPreviewController::adjustUI() {
    if (!isViewLoaded()) return;
    const size_t n = model()->URLs().size();
    const bool reading = readingFiles();
    processButton_->setEnabled(n > 0 && !reading);
    loadButton_->setEnabled(!reading);
    const bool hintHidden = n > 0 || reading;
    dragPreviewView_->setVisible(!hintHidden);
    addMoreButton_->setVisible(hintHidden);
    collectionsBackground_->setVisible(hintHidden);
    processingLabel_->setVisible(reading);
    spinner_->setVisible(reading && n == 0);
    reading && n == 0 ? spinner_->startAnimation() : spinner_->stopAnimation();
    // The container is a plain widget that ignores keys, so Qt passes them up to the root, where
    // Escape is handled.
    previewContainer_->setFocus();
}

// The model reports bad files from its parsing queue, so the alert is moved to the main queue. The
// block takes a copy of the name and nothing of the page, which may be gone by then. For
// "/pics/a.jpg" the name is "a.jpg"; a path ending in a slash gives an empty name and the general
// texts.
void VXBatchPreviewController::showInvalidFileAlertForPath(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    ns::MainQueue::async([name] {
        ns::Alert alert;
        if (!name.empty()) {
            std::string message = VXSLocalization::localizedStringForKey("The file \"%@\" could not be opened.");
            if (const auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, name);
            alert.messageText = message;
            alert.informativeText =
                VXSLocalization::localizedStringForKey("It may be damaged or use a file format that program doesn’t recognize.");
        } else {
            alert.messageText = KLCommon::messageTextForAlertType(0);
            alert.informativeText = KLCommon::informativeTextForAlertType(0);
        }
        alert.buttons = {VXSLocalization::localizedStringForKey("OK")};
        alert.runModal();
    });
}

// The grid is reloaded before the controls are adjusted, so the grid is up to date by the time
// adjustUI shows it.
void VXBatchPreviewController::batchPreviewModelDidChange(VXBatchPreviewModel&) {
    reloadData();
    adjustUI();
}

void VXBatchPreviewController::batchPreviewModel(VXBatchPreviewModel&, const std::string& path) {
    showInvalidFileAlertForPath(path);
}

// Comes after the change callback, so the scroll applies to the grid as already reloaded.
void VXBatchPreviewController::batchPreviewModelDidFinishLoadURLs(VXBatchPreviewModel&) {
    singleCollectionController().scrollTop();
}
