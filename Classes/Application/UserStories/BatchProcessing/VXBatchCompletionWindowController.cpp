/*
 * Shows how a batch ended, in a dialog that is built on first use and kept for later reports. The
 * caller fills the public result fields and then calls showInWindow, which stores the type and the
 * completion, builds the dialog if needed, lets configure turn the results into texts and visible
 * controls, and places the dialog over the parent. However the dialog is closed, its finished
 * signal runs the completion. The output folder is worked out only when the user asks for it.
 */
#include "Classes/Application/UserStories/BatchProcessing/VXBatchCompletionWindowController.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "Classes/Application/UserStories/BatchProcessing/VXBatchAppearance.h"
#include "Classes/Common/Views/VXBundleImage.h"
#include "Classes/Service/Services/VXTrackUserAction.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/Foundation/Path.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"

namespace {

// "%1 of %2 items written" with the numbers filled in.
QString writtenOf(size_t written, size_t total) {
    // arg fills the lowest-numbered marker first, so 7 and 10 give "7 of 10 items written"; a
    // translation may put the markers in another order.
    return vxLocalizedQString("%1 of %2 items written").arg(written).arg(total);
}
// Sheets of the batch window hang this far below its top.
constexpr int kSheetOffset = 64;
}  // namespace

VXBatchCompletionWindowController::VXBatchCompletionWindowController() = default;

// After showInWindow the parent window owns the dialog too. If the parent went first, the QPointer
// is null and the delete does nothing.
VXBatchCompletionWindowController::~VXBatchCompletionWindowController() { delete window_.data(); }

// Creates the controls without a parent window; the texts that depend on the result come from
// configure at the end.
void VXBatchCompletionWindowController::windowDidLoad() {
    window_ = new QDialog;
    window_->setObjectName("VXBatchCompletionWindowController");
    window_->setWindowTitle(vxLocalizedQString("Batch Processing"));
    VXBatchAppearance::applyDarkPalette(window_);
    VXBatchAppearance::setBackgroundColorForKey(window_, "VXBatchProcessingBackgroundColor");
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(30, 24, 30, 20);
    image_ = new QLabel(window_);
    image_->setObjectName("completionImage");
    image_->setAlignment(Qt::AlignCenter);
    text_ = new QLabel(window_);
    text_->setObjectName("completionTextfield");
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    failedList_ = new QListWidget(window_);
    failedList_->setObjectName("failedItemsList");
    failedList_->setSelectionMode(QAbstractItemView::NoSelection);
    failedList_->setWordWrap(true);
    failedList_->setMinimumWidth(420);
    failedList_->setMaximumHeight(180);
    auto* buttons = new QHBoxLayout;
    showInFinderButton_ = new QPushButton(vxLocalizedQString("Show in Finder"), window_);
    showInFinderButton_->setObjectName("showInFinderButton");
    backButton_ = new QPushButton(window_);
    backButton_->setObjectName("backButton");
    backButton_->setDefault(true);
    buttons->addWidget(showInFinderButton_);
    buttons->addStretch(1);
    buttons->addWidget(backButton_);
    layout->addWidget(image_);
    layout->addWidget(text_);
    layout->addWidget(failedList_);
    layout->addLayout(buttons);
    QObject::connect(showInFinderButton_, &QPushButton::clicked, window_, [this] { onShowInFinder(); });
    QObject::connect(backButton_, &QPushButton::clicked, window_, [this] { onOkButton(); });
    // The completion is moved out before it is called, so it runs once per showing, and one that
    // shows the report again can store a new completion without losing it.
    QObject::connect(window_, &QDialog::finished, window_, [this] {
        if (auto done = std::exchange(completion_, {})) done();
    });
    configure();
}

// The result fields must be set before this call, because configure reads them here. The position
// argument is not used.
void VXBatchCompletionWindowController::showInWindow(QWidget* parent, int, unsigned type, std::function<void()> completion) {
    type_ = type;
    completion_ = std::move(completion);
    if (!window_) windowDidLoad();
    configure();
    QWidget* top = parent ? parent->window() : nullptr;
    if (top) {
        // setParent hides the widget, so the show() below is needed on every showing, not just the
        // first.
        window_->setParent(top, Qt::Sheet | Qt::Dialog);
        window_->setWindowModality(Qt::WindowModal);
        // The size has to be settled before the move, since centring uses the width: a parent at x
        // 100 and 800 wide has its centre at 499, so a 480 wide report starts at 259.
        window_->adjustSize();
        const QRect frame = top->geometry();
        window_->move(frame.center().x() - window_->width() / 2, frame.top() + kSheetOffset);
    }
    window_->show();
    window_->raise();
}

// Does nothing before the dialog exists. It runs twice on the first showing, so each step must
// bear repeating; the list is emptied first for that reason.
void VXBatchCompletionWindowController::configure() {
    if (!window_) return;
    const bool finished = type_ == TypeFinished;
    const QImage icon = VXBundleImage::imageNamed(QString::fromStdString(iconName()));
    image_->setPixmap(QPixmap::fromImage(icon));
    failedList_->clear();
    if (!finished) {
        text_->setText(vxLocalizedQString("Batch processing has been canceled"));
    } else if (failedItems.empty()) {
        text_->setText(vxLocalizedQString("Batch completed successfully"));
    } else {
        // A batch that went on past a lost item says so, and which ones were lost.
        const size_t total = std::max(itemCount, failedItems.size());
        text_->setText(writtenOf(total - failedItems.size(), total) + "\n" + vxLocalizedQString("Not written:"));
        for (const FailedItem& item : failedItems)
            failedList_->addItem(QString::fromStdString(item.name) + " \u2014 " + QString::fromStdString(item.reason));
    }
    failedList_->setVisible(finished && !failedItems.empty());
    // Nothing written, nothing to show in the file manager.
    if (showInFinderButton_) showInFinderButton_->setVisible(!finished || itemCount > failedItems.size());
    // deleteLater waits for the event loop, so the pointer is cleared at once and the next
    // configure no longer touches the button.
    if (!finished && showInFinderButton_) showInFinderButton_->deleteLater(), showInFinderButton_ = nullptr;
    backButton_->setText(vxLocalizedQString("Back to Corvane HDR"));
}

// Counts a finished batch even when items were lost, but not a cancelled one. done() emits
// finished, which runs the completion.
void VXBatchCompletionWindowController::onOkButton() {
    if (type_ == TypeFinished) VXGenericAction::batchProcessingProcessed()->fire();
    if (window_) window_->done(QDialog::Accepted);
}

void VXBatchCompletionWindowController::onShowInFinder() { openOutputFolderIfNeeded(); }

// Compares the parent folders as text. "/out/a.jpg" and "/out/b.jpg" open "/out"; adding
// "/other/c.jpg" opens nothing, as does an empty list.
void VXBatchCompletionWindowController::openOutputFolderIfNeeded() const {
    std::string folder;
    for (const std::string& path : destinationPaths) {
        const std::string parent = ns::path::deletingLastPathComponent(path);
        if (folder.empty()) {
            folder = parent;
        } else if (parent != folder) {
            folder.clear();
            // Without the break, the next path would meet an empty folder and be taken for the
            // first one.
            break;
        }
    }
    if (!folder.empty()) ns::Workspace::sharedWorkspace().openFile(folder);
}
