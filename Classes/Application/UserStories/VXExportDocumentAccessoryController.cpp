/*
 * Shows three save choices and an estimate of the resulting size. A click stores the choice in the
 * user defaults, hands what follows from it to the editor and starts a new estimate; the estimate
 * reads the stored defaults, so storing has to come first. The size is the history's byte count
 * plus the length of a JPEG thumbnail, which is kept in thumbDataLength_ once it has been
 * rendered. Results come back through callbacks that hold the controller weakly, and
 * docSizeDidCalculated puts the sum on screen.
 */
#include "Classes/Application/UserStories/VXExportDocumentAccessoryController.h"

#include <QLocale>
#include <QVBoxLayout>

#include <Platform/ImageIO/ImageDestination.h>

#include "Classes/Application/Document/VXDocumentTypes.h"
#include "Classes/Application/Document/VXEditorContext.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXImageProtocol.h"

namespace {

ns::UserDefaults& defaults() { return ns::UserDefaults::standardUserDefaults(); }

void store(const char* key, bool value) {
    defaults().setBool(key, value);
    defaults().synchronize();
}

bool pluginMode() { return VXSPluginModeManager::sharedManager().isPluginMode(); }

}  // namespace

// The base method is called by its qualified name because this static function hides it. The
// object must be owned by a shared_ptr, since the callbacks below start from shared_from_this().
std::shared_ptr<VXExportDocumentAccessoryController> VXExportDocumentAccessoryController::initWithMainModel(
    const std::shared_ptr<VXMainModelProtocol>& model) {
    auto controller = std::make_shared<VXExportDocumentAccessoryController>();
    controller->VXViewController::initWithMainModel(model);
    return controller;
}

VXEditorContext VXExportDocumentAccessoryController::editor() const { return VXEditorContext::of(mainModel()); }

// Fixed to English and to powers of 1000 with one decimal, whatever the user's locale: 1500000
// gives "1.5 MB".
QString VXExportDocumentAccessoryController::byteCountString(uint64_t bytes) {
    return QLocale(QLocale::English).formattedDataSize(qint64(bytes), 1, QLocale::DataSizeSIFormat);
}

void VXExportDocumentAccessoryController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    auto box = [&](const char* title, const char* key, bool inverse) {
        auto* b = new QCheckBox(QString::fromStdString(VXSLocalization::localizedStringForKey(title)), view);
        // With `inverse` the key means the opposite of the title: a stored "delete" of true shows
        // the "Save original resources" box unchecked.
        b->setChecked(inverse ? !defaults().boolForKey(key) : defaults().boolForKey(key));
        layout->addWidget(b);
        return b;
    };
    saveOrigResButton_ = box("Save original resources", VXDeleteOrigResourcesKey, true);
    saveHistoryButton_ = box("Save history", VXSaveHistoryToDocumentKey, false);
    winCompatibleButton_ = box("Windows compatible", VXWinCompatibleDocumentKey, false);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromStdString(VXSLocalization::localizedStringForKey("Document size:")), view));
    documentSizeTextField_ = new QLabel(view);
    progressIndicator_ = new QProgressBar(view);
    progressIndicator_->setRange(0, 0);  // spinning
    progressIndicator_->setMaximumWidth(60);
    progressIndicator_->hide();
    row->addWidget(documentSizeTextField_);
    row->addWidget(progressIndicator_);
    layout->addLayout(row);
    // `clicked` reports the user's clicks and not setChecked(), so the code can set the boxes
    // without running these handlers.
    QObject::connect(saveOrigResButton_, &QCheckBox::clicked, view, [this] { needSaveOriginalResourcesButtonClick(); });
    QObject::connect(saveHistoryButton_, &QCheckBox::clicked, view, [this] { needSaveHistoryButtonClick(); });
    QObject::connect(winCompatibleButton_, &QCheckBox::clicked, view, [this] {
        // Stored before the handler runs, because validateSaveOrigResButton reads the default and
        // not the box.
        store(VXWinCompatibleDocumentKey, winCompatibleButton_->isChecked());
        winCompatibleButtonClick();
    });
    setView(view);
}

void VXExportDocumentAccessoryController::viewDidLoad() {
    // In plugin mode the originals are kept whatever was chosen before: the editor, the stored
    // default and the box are all set to that, and the box is locked.
    if (pluginMode()) {
        editor().setDeleteOrigResources(false);
        store(VXDeleteOrigResourcesKey, false);
        saveOrigResButton_->setChecked(true);
        saveOrigResButton_->setEnabled(false);
    }
    validateSaveOrigResButton();
    // Zero means "not rendered yet", so the estimate started on the next line asks the processor
    // for a thumbnail.
    thumbDataLength_ = 0;
    validateDocumentSize();
}

// The box says "keep" while the key and the editor say "delete", hence the negation on both.
void VXExportDocumentAccessoryController::needSaveOriginalResourcesButtonClick() {
    const bool keep = saveOrigResButton_->isChecked();
    store(VXDeleteOrigResourcesKey, !keep);
    editor().setDeleteOrigResources(!keep);
    validateDocumentSize();
}

void VXExportDocumentAccessoryController::needSaveHistoryButtonClick() {
    const bool full = saveHistoryButton_->isChecked();
    store(VXSaveHistoryToDocumentKey, full);
    editor().setNeedSaveFullHistory(full);
    validateDocumentSize();
}

void VXExportDocumentAccessoryController::winCompatibleButtonClick() { validateSaveOrigResButton(); }

void VXExportDocumentAccessoryController::validateSaveOrigResButton() {
    // Plugin mode is asked again here so that the update queued below does not unlock the box that
    // viewDidLoad locked.
    bool historyEnabled = true, originalsEnabled = !pluginMode();
    // The Windows-compatible form rules out both other choices: originals are kept, the full
    // history is left out, and both boxes are disabled.
    if (defaults().boolForKey(VXWinCompatibleDocumentKey)) {
        editor().setDeleteOrigResources(false);
        editor().setNeedSaveFullHistory(false);
        store(VXDeleteOrigResourcesKey, false);
        store(VXSaveHistoryToDocumentKey, false);
        saveHistoryButton_->setChecked(false);
        historyEnabled = originalsEnabled = false;
    }
    // The enabled states are worked out now and applied on a later turn of the main queue. By then
    // the controller or its view may be gone, so both are checked before use.
    std::weak_ptr<VXViewController> weak = shared_from_this();
    ns::MainQueue::async([weak, historyEnabled, originalsEnabled] {
        auto self = std::static_pointer_cast<VXExportDocumentAccessoryController>(weak.lock());
        if (!self || !self->saveHistoryButton_) return;
        self->saveHistoryButton_->setEnabled(historyEnabled);
        self->saveOrigResButton_->setEnabled(originalsEnabled);
        self->validateDocumentSize();
    });
}

void VXExportDocumentAccessoryController::validateDocumentSize() {
    const auto editor = this->editor();
    if (!editor || !documentSizeTextField_) return;
    documentSizeTextField_->hide();
    progressIndicator_->show();
    const bool allSteps = defaults().boolForKey(VXSaveHistoryToDocumentKey);
    // A hidden box offers no choice, so the originals are counted then, whatever default is
    // stored.
    const bool withOriginals = saveOrigResButton_->isHidden() || !defaults().boolForKey(VXDeleteOrigResourcesKey);
    auto history = editor.historyManager();
    std::weak_ptr<VXViewController> weak = shared_from_this();
    auto showWith = [weak](double historyBytes) {
        auto self = std::static_pointer_cast<VXExportDocumentAccessoryController>(weak.lock());
        if (!self) return;
        auto processor = self->editor().imageProcessor();
        // A thumbnail length that is already known is reused, so changing a box costs a new
        // history size and no new rendering. Without a processor the history alone is shown.
        if (self->thumbDataLength_ != 0 || !processor) {
            self->docSizeDidCalculated(self->thumbDataLength_ + uint64_t(historyBytes));
            return;
        }
        processor->processLowResForThumbnail([weak, historyBytes](std::shared_ptr<VXImageProtocol> image) {
            auto self = std::static_pointer_cast<VXExportDocumentAccessoryController>(weak.lock());
            if (!self) return;
            const auto editor = self->editor();
            if (image && editor) {
                const auto processor = editor.imageProcessor();
                // Orientation 1 means upright, so without a processor the picture is not turned.
                const uint64_t orientation = processor ? processor->orientation() : 1;
                if (auto turned = image->imageByApplyingOrientation(uint32_t(orientation))) {
                    // The picture rendered for measuring also becomes the editor's Quick Look
                    // thumbnail.
                    editor.setQuickLookThumbnail(turned);
                    std::vector<uint8_t> jpeg;
                    auto destination = imageio::ImageDestination::createWithData(&jpeg, "public.jpeg", 1);
                    if (destination && turned->CGImage()) {
                        destination->setLossyCompressionQuality(0.8);
                        destination->addImage(turned->CGImage());
                        // The length is taken after a successful finalize, when the JPEG data is
                        // complete. If a step fails it stays 0, and the next estimate tries again.
                        if (destination->finalize()) self->thumbDataLength_ = jpeg.size();
                    }
                }
            }
            // Reached on failure too, so the progress indicator gives way to a size: 1460000 bytes
            // of history and a 40000 byte thumbnail show "1.5 MB".
            self->docSizeDidCalculated(self->thumbDataLength_ + uint64_t(historyBytes));
        });
    };
    // Without a history manager the same path runs with 0 bytes, so the thumbnail is still
    // measured.
    if (history)
        history->historySizeInBytesAllSteps(allSteps, withOriginals, showWith);
    else
        showWith(0);
}

void VXExportDocumentAccessoryController::docSizeDidCalculated(uint64_t bytes) {
    if (!documentSizeTextField_) return;
    // The property keeps the exact count, which the rounded text loses.
    documentSizeTextField_->setProperty("bytes", QVariant::fromValue<qulonglong>(bytes));
    documentSizeTextField_->setText(byteCountString(bytes));
    documentSizeTextField_->show();
    progressIndicator_->hide();
}
