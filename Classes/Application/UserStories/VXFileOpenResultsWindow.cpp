/*
 * Reports files that failed to open through an installed presenter, standard error when headless,
 * or a modal window. The window is built once, its tree filled from numberOfChildrenOfItem and
 * childOfItem. runModal then blocks in a nested event loop. The button, the close box and the
 * session's callback all end in closeWindow, where running_ lets a run end only once.
 */
#include "Classes/Application/UserStories/VXFileOpenResultsWindow.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/VXServices/VXSLocalization.h"

namespace {

// The window's close box is the window's own way to close: it goes through closeWindow.
class ResultsWindow : public QWidget {
public:
    std::function<void()> willClose;

protected:
    void closeEvent(QCloseEvent* event) override {
        // Empty while closeWindow hides the window and once the destructor has cleared it.
        if (willClose) willClose();
        event->accept();
    }
};

VXFileOpenResultsWindow::Presenter& presenter() {
    // Returned by reference, so setPresenter can replace it in place.
    static VXFileOpenResultsWindow::Presenter p;
    return p;
}

}  // namespace

VXFileOpenResultsWindow::VXFileOpenResultsWindow(const std::vector<std::string>& contentNames)
    : contentNames_(contentNames) {}

VXFileOpenResultsWindow::~VXFileOpenResultsWindow() {
    // End the run while the window and the loop callback still exist.
    if (running_) closeWindow();
    if (auto* w = static_cast<ResultsWindow*>(window_.data())) {
        // The callback captures this object, so it is dropped before the window goes.
        w->willClose = nullptr;
        delete w;
    }
}

std::string VXFileOpenResultsWindow::fileOpenResultsListHeaderName() {
    return VXSLocalization::localizedStringForKey(
        "The following files cannot be opened by Velmora. They may be damaged or be smaller than 50x50 pixels.");
}

int VXFileOpenResultsWindow::numberOfChildrenOfItem(const std::optional<std::string>& item) const {
    // With names a.jpg and b.jpg, the root has 1 child, the header 2 and a.jpg 0.
    if (!item) return 1;
    return isItemExpandable(*item) ? int(contentNames_.size()) : 0;
}

std::string VXFileOpenResultsWindow::childOfItem(int index, const std::optional<std::string>& item) const {
    if (!item) return fileOpenResultsListHeaderName();
    // With two names, index 2 gives an empty string instead of reading past the end.
    if (!isItemExpandable(*item) || index < 0 || index >= int(contentNames_.size())) return {};
    return contentNames_[std::size_t(index)];
}

QWidget* VXFileOpenResultsWindow::window() {
    // The names are set only at construction, so the finished window can be reused without
    // refilling.
    if (window_) return window_;
    auto* w = new ResultsWindow;
    w->setObjectName("VXFileOpenResultsWindow");
    w->resize(520, 300);
    w->willClose = [this] { windowWillClose(); };
    auto* column = new QVBoxLayout(w);
    auto* tree = new QTreeView(w);
    tree->setHeaderHidden(true);
    tree->setSelectionMode(QAbstractItemView::NoSelection);
    tree->setFocusPolicy(Qt::NoFocus);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setWordWrap(true);
    column->addWidget(tree);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* ok = new QPushButton(QString::fromStdString(VXSLocalization::localizedStringForKey("OK")), w);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, w, [this] { dismissController(); });
    row->addWidget(ok);
    column->addLayout(row);

    // The tree is filled from the data source answers, as an outline asks them.
    model_ = new QStandardItemModel(w);
    const auto itemFor = [this](const std::string& text) {
        auto* item = new QStandardItem(QString::fromStdString(text));
        item->setEditable(false);
        item->setSelectable(shouldSelectItem(text));
        return item;
    };
    for (int i = 0; i < numberOfChildrenOfItem(std::nullopt); ++i) {
        const std::string top = childOfItem(i, std::nullopt);
        QStandardItem* parent = itemFor(top);
        for (int j = 0; j < numberOfChildrenOfItem(top); ++j) parent->appendRow(itemFor(childOfItem(j, top)));
        model_->appendRow(parent);
    }
    tree->setModel(model_);
    // awakeFromNib uses both pointers, so set them before calling it.
    window_ = w;
    outlineView_ = tree;
    awakeFromNib();
    return window_;
}

void VXFileOpenResultsWindow::awakeFromNib() {
    window_->setWindowTitle(QString::fromStdString(VXSLocalization::localizedStringForKey("File Open Results")));
    outlineView_->resizeColumnToContents(0);
    // The header is the single top row; the tree must already have its model for this to expand
    // it.
    outlineView_->expand(model_->index(0, 0));
}

void VXFileOpenResultsWindow::runModal() {
    QWidget* w = window();
    // A second call during a run returns at once and does not wait for the window to close.
    if (running_) return;
    running_ = true;
    QEventLoop loop;
    // Refers to a local loop, so it is cleared before this function returns. Quitting a loop that
    // has not started has no effect, hence the second test of running_ below.
    quitLoop_ = [&loop] { loop.quit(); };
    // A plain panel: while it runs, the application's Quit item is off (the list is closed first).
    session_ = ns::Application::sharedApplication().beginModalSession([this] { closeWindow(); }, true);
    // Qt applies a modality change only when the window is next shown, so this comes before
    // show().
    w->setWindowModality(Qt::ApplicationModal);
    w->show();
    w->raise();
    // A close during the showing already ended the run.
    if (running_) loop.exec();
    quitLoop_ = nullptr;
}

void VXFileOpenResultsWindow::closeWindow() {
    if (window_ && window_->isVisible()) {
        auto* w = static_cast<ResultsWindow*>(window_.data());
        const auto keep = std::move(w->willClose);  // hiding is not a second close
        w->hide();
        // Put back so that the close box still works if the window is shown again.
        w->willClose = keep;
    }
    if (!running_) return;
    // Cleared first, so a call back into closeWindow while the session ends stops at the test
    // above.
    running_ = false;
    ns::Application::sharedApplication().endModalSession(session_);
    if (quitLoop_) quitLoop_();
}

void VXFileOpenResultsWindow::runModalWithFileNames(const std::vector<std::string>& fileNames) {
    // Checked before headless mode, so an installed presenter gets the names there too.
    if (presenter()) {
        presenter()(fileNames);
        return;
    }
    if (ns::DefaultAlertPresenter::headless()) {
        std::string line = fileOpenResultsListHeaderName();
        // Each name is added in quotes on the same line, as in: header "a.jpg" "b.jpg".
        for (const auto& n : fileNames) line += " \"" + n + "\"";
        line += "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        return;
    }
    VXFileOpenResultsWindow results(fileNames);
    // Returns after the window closes; the local object then deletes it.
    results.runModal();
}

VXFileOpenResultsWindow::Presenter VXFileOpenResultsWindow::setPresenter(Presenter p) {
    // Moving out leaves the stored presenter in an unspecified state, so it must be assigned right
    // after.
    Presenter previous = std::move(presenter());
    presenter() = std::move(p);
    return previous;
}
