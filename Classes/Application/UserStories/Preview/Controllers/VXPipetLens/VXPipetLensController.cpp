/*
 * Keeps a small window beside the pointer that shows the pixels under it. An application-wide
 * event filter calls showLens on mouse moves, which asks the delegate for a sample; the answer
 * fills the lens view and then places the window. The answer may come after the controller or its
 * window is gone, so it holds the controller weakly and checks both.
 */
#include "Classes/Application/UserStories/Preview/Controllers/VXPipetLens/VXPipetLensController.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>

#include "Classes/Application/UserStories/Preview/Controllers/VXPipetLens/VXPipetLensViewController.h"

namespace {

// Lives exactly as long as its owner keeps it, since the filter is installed in the constructor
// and removed in the destructor.
class MouseMoveMonitor final : public QObject {
public:
    explicit MouseMoveMonitor(std::weak_ptr<VXPipetLensController> owner) : owner_(std::move(owner)) {
        qApp->installEventFilter(this);
    }
    ~MouseMoveMonitor() override {
        if (qApp) qApp->removeEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Each move reaches the filter once per receiving object; take it at its window only.
        if (event->type() == QEvent::MouseMove && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            if (auto owner = owner_.lock()) owner->showLens();
        }
        // The move is only observed; returning true would keep it from the widget it was meant
        // for.
        return false;
    }

private:
    std::weak_ptr<VXPipetLensController> owner_;
};

}  // namespace

std::shared_ptr<VXPipetLensController> VXPipetLensController::make() {
    std::shared_ptr<VXPipetLensController> controller(new VXPipetLensController);
    // weak_from_this is empty until a shared_ptr owns the object, so the set-up cannot run in the
    // constructor.
    controller->setUp();
    return controller;
}

void VXPipetLensController::setUp() {
    mouseMoveMonitor_ = std::make_unique<MouseMoveMonitor>(weak_from_this());
    window_ = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                       Qt::WindowDoesNotAcceptFocus);
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    window_->setAttribute(Qt::WA_TranslucentBackground);
    // The lens must not take the mouse events meant for the windows beneath it.
    window_->setAttribute(Qt::WA_TransparentForMouseEvents);
    lensViewController_ = std::make_unique<VXPipetLensViewController>();
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lensViewController_->view());
    window_->resize(0, 0);
}

VXPipetLensController::~VXPipetLensController() {
    // The filter goes first, so no move can ask for a lens while the window is being deleted.
    mouseMoveMonitor_.reset();
    delete window_.data();
}

void VXPipetLensController::showLens() { showLensAtPoint(QCursor::pos()); }

void VXPipetLensController::showLensAtPoint(QPointF m) {
    auto delegate = delegate_.lock();
    if (!delegate) return;
    const std::weak_ptr<VXPipetLensController> weak = weak_from_this();
    delegate->getLensImageForPoint(m, QSize(kSampleSide, kSampleSide), [weak, m](const QImage& image, const std::optional<QColor>&) {
        auto self = weak.lock();
        if (!self || !self->window_) return;
        if (image.isNull()) {
            self->hideLens();
            return;
        }
        // For a sample 5 pixels wide, 5 / 2 gives index 2, the middle of 0 to 4.
        const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
        self->lensViewController_->updateWithImage(image, centre.redF(), centre.greenF(), centre.blueF());
        QWidget* panel = self->window_;
        // The size must be settled before the move, which uses the height: for a pointer at (100,
        // 200) and a panel 120 high, the top-left corner goes to (105, 82).
        panel->adjustSize();
        // The lower-left corner sits right of and below the pointer (screen y grows downwards).
        panel->move(static_cast<int>(m.x() + kOffsetRight), static_cast<int>(m.y() + kOffsetBelow) - panel->height());
        panel->show();
    });
}

void VXPipetLensController::hideLens() {
    if (window_) window_->hide();
}
