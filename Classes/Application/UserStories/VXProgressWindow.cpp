/*
 * Builds a fixed 360 by 96 panel with a dark backdrop and a centred title, plus a second form that
 * adds a bar and a percent label in a row below the title. The title and progress setters store
 * the new state in members and then call an update method, which copies that state into the child
 * widgets on the main thread. The panel starts as a parentless dialog made by a factory; the first
 * call of contentView() turns it into a child of a covering view, and resizes of that view then
 * reposition it.
 */
#include "Classes/Application/UserStories/VXProgressWindow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Classes/Application/UserStories/VXLineProgressView.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Thread.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"

namespace {

// The queued block captures a raw this, so the guard is tested when the block runs: a window
// destroyed in the meantime turns it into a no-op. On the main thread the block has finished
// before this returns.
void onMainThread(QObject* guard, std::function<void()> block) {
    if (ns::isMainThread()) {
        block();
        return;
    }
    QPointer<QObject> alive(guard);
    ns::MainQueue::async([alive, block = std::move(block)] {
        if (alive) block();
    });
}

}  // namespace

VXProgressWindow::VXProgressWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("VXProgressWindow"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setFixedSize(360, 96);

    backgroundDisablingView_ = new QWidget(this);
    backgroundDisablingView_->setObjectName(QStringLiteral("backgroundDisablingView"));
    // This view is outside the layout, so it keeps the geometry given here. The fixed size must be
    // set first for rect() to be 360 by 96.
    backgroundDisablingView_->setGeometry(rect());
    backgroundDisablingView_->setStyleSheet(QStringLiteral("background-color: rgba(30, 30, 30, 230); border-radius: 6px;"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    titleTextField_ = new QLabel(vxLocalizedQString("Loading..."), this);
    titleTextField_->setObjectName(QStringLiteral("titleTextField"));
    titleTextField_->setAlignment(Qt::AlignCenter);
    layout->addWidget(titleTextField_);
    // Above the dimming view.
    titleTextField_->raise();
}

// Made without a parent, so the caller has to keep or delete it unless contentView() hands it to a
// covering view.
VXProgressWindow* VXProgressWindow::progressWindow() { return new VXProgressWindow(); }

VXProgressWindow* VXProgressWindow::progressWindowWithTitle(const std::string& title) {
    auto* window = progressWindow();
    window->setProgressTitle(title);
    return window;
}

void VXProgressWindow::setProgressTitle(const std::optional<std::string>& title) {
    if (title == progressTitle_) return;
    progressTitle_.reset();
    if (title) progressTitle_ = VXSLocalization::localizedStringForKey(*title, {});
    updateProgressTitle();
}

void VXProgressWindow::updateProgressTitle() {
    onMainThread(this, [this] {
        if (!titleTextField_) return;
        // A missing title and an empty one, including a translation that comes out empty, both
        // fall back to the default text.
        const bool empty = !progressTitle_ || progressTitle_->empty();
        titleTextField_->setText(empty ? vxLocalizedQString("Loading...") : QString::fromStdString(*progressTitle_));
    });
}

QWidget* VXProgressWindow::contentView() {
    if (contentView_) return contentView_;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("VXProgressContentView"));
    view->setAttribute(Qt::WA_StyledBackground);
    view->setStyleSheet(QStringLiteral("#VXProgressContentView { background-color: rgba(0, 0, 0, 80); }"));
    // Qt::Widget drops the dialog's window flag, so the panel is drawn inside the view instead of
    // as its own window. Changing the parent also hides a widget, hence the show() below.
    setParent(view, Qt::Widget);
    contentView_ = view;
    view->installEventFilter(this);
    placeInContentView();
    show();
    return view;
}

void VXProgressWindow::adjustPosition() {
    progressViewTopConstraint_ = 32;
    placeInContentView();
}

void VXProgressWindow::placeInContentView() {
    if (!contentView_) return;
    // In a view 1000 wide the panel goes to x = (1000 - 360) / 2 = 320. The top offset is 0 until
    // adjustPosition() makes it 32.
    move((contentView_->width() - width()) / 2, int(progressViewTopConstraint_));
}

bool VXProgressWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == contentView_ && event->type() == QEvent::Resize) placeInContentView();
    return QDialog::eventFilter(watched, event);
}

void VXProgressWindow::setShowDisabledBackground(bool show) {
    if (show == showDisabledBackground_) return;
    showDisabledBackground_ = show;
    if (backgroundDisablingView_) backgroundDisablingView_->setEnabled(!show);
}

VXProgressWithPercentsWindow::VXProgressWithPercentsWindow(QWidget* parent) : VXProgressWindow(parent) {
    setObjectName(QStringLiteral("VXProgressWithPercentsWindow"));
    auto* row = new QHBoxLayout();
    lineProgressView_ = new VXLineProgressView(this);
    lineProgressView_->setObjectName(QStringLiteral("lineProgressView"));
    lineProgressView_->setFixedHeight(6);
    percentTextField_ = new QLabel(this);
    percentTextField_->setObjectName(QStringLiteral("percentTextField"));
    percentTextField_->setMinimumWidth(40);
    percentTextField_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(lineProgressView_, 1);
    row->addWidget(percentTextField_);
    // The cast relies on the base constructor having installed a QVBoxLayout; changing the layout
    // type there breaks this line.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    lineProgressView_->raise();
    percentTextField_->raise();
    updateProgress();
}

VXProgressWithPercentsWindow* VXProgressWithPercentsWindow::progressWindow() {
    return new VXProgressWithPercentsWindow();
}

// Static functions are not virtual, so the factory is repeated here: the inherited one would call
// the base progressWindow() and give a panel without a bar.
VXProgressWithPercentsWindow* VXProgressWithPercentsWindow::progressWindowWithTitle(const std::string& title) {
    auto* window = progressWindow();
    window->setProgressTitle(title);
    return window;
}

void VXProgressWithPercentsWindow::setShowPercents(bool show) {
    if (show == showPercents_) return;
    showPercents_ = show;
    updateProgress();
}

void VXProgressWithPercentsWindow::setProgress(double progress) {
    progress_ = progress;
    updateProgress();
}

void VXProgressWithPercentsWindow::forceHangAnimation() {
    if (lineProgressView_) lineProgressView_->forceHangAnimation();
}

void VXProgressWithPercentsWindow::updateProgress() {
    // The members are read when the block runs, so several queued updates all show the latest
    // values. A progress of 0.256 reads "26%". Hiding the label frees its place in the row for the
    // bar.
    onMainThread(this, [this] {
        if (!percentTextField_ || !lineProgressView_) return;
        percentTextField_->setVisible(showPercents_);
        lineProgressView_->setVisible(true);
        percentTextField_->setText(QString::asprintf("%.0f%%", progress_ * 100.0));
        lineProgressView_->setProgress(progress_);
    });
}
