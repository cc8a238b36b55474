/*
 * Shows one thumbnail of the batch input and keeps it fitted to the cell. A ready notification
 * reaches thumbReady, which filters by URL and passes the picture through setImage to applyImage
 * on the main thread; there it is either kept in picture_ and drawn, or the not-available view is
 * shown. Resizing draws again from picture_. The mouse handlers share pressPosition_ and dragging_
 * to turn a press and a long enough move into a drag that carries the file URL.
 */
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchPreviewCell.h"

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>

#include "Classes/Application/UserStories/BatchProcessing/VXBatchPreviewModel.h"
#include "Classes/Application/UserStories/BatchProcessing/VXThumbBatchPreview.h"
#include "Classes/Common/KLCommon+UIProperties.h"
#include "Classes/Common/VXPlatformAdditions.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/Qt/VXSSpinner.h"
#include "Platform/VXServices/Qt/VXSView.h"
#include "Platform/VXServices/VXSLocalization.h"

VXVelmoraBatchPreviewCell::VXVelmoraBatchPreviewCell(QWidget* parent) : VXBatchPreviewCell(parent) {
    setObjectName("VXVelmoraBatchPreviewCell");
    previewNotAvailableView_ = new VXSView(this);
    previewNotAvailableView_->setObjectName("previewNotAvailableView");
    previewNotAvailableView_->setBackgroundColor(QColor(0x1E, 0x24, 0x2A));
    // The view covers nearly the whole cell when shown; without this it would take the clicks and
    // drags meant for the cell.
    previewNotAvailableView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(previewNotAvailableView_);
    auto* text = new QLabel(QString::fromStdString(VXSLocalization::localizedStringForKey("Preview not available")),
                            previewNotAvailableView_);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text);
    previewNotAvailableView_->hide();
    previewNotAvailableView_->lower();
    thumbObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
        VXBatchImageThumbReady, nullptr, [this](const ns::Notification& n) { thumbReady(n); });
    selectionChanged = [](VXBatchPreviewCell& cell, bool selected) {
        ns::NotificationCenter::defaultCenter().post(VXBatchCellSelected, &cell,
                                                     {{"selected", selected}, {"url", cell.imageURL().absoluteString()}});
    };
    (void)KLCommon::uiPropertiesBoolForKey("VXBatchProcessingClockwiseSpiner");
}

// The spinner appears 0.1 s late, and the guard drops the call if the cell is gone by then.
// applyImage delays hiding by the same time: a show requested at 0 s with a picture applied at
// 0.05 s runs at 0.1 s and is undone at 0.15 s.
void VXVelmoraBatchPreviewCell::showSpinner() {
    QPointer<VXVelmoraBatchPreviewCell> guard(this);
    ns::MainQueue::asyncAfter(0.1, [guard] {
        if (!guard) return;
        guard->spinner()->show();
        guard->spinner()->raise();
        guard->spinner()->startAnimation();
    });
}

void VXVelmoraBatchPreviewCell::setImage(const QImage& image) {
    if (QThread::currentThread() == qApp->thread()) {
        applyImage(image);
        return;
    }
    // The image travels by value, and the guard is tested only on the main thread, just before the
    // cell is touched.
    QPointer<VXVelmoraBatchPreviewCell> guard(this);
    ns::MainQueue::async([guard, image] {
        if (guard) guard->applyImage(image);
    });
}

void VXVelmoraBatchPreviewCell::applyImage(const QImage& image) {
    if (!image.isNull() && image.width() > 0 && image.height() > 0) {
        picture_ = image;
        showPicture();
        previewNotAvailableView_->hide();
    } else {
        previewNotAvailableView_->setGeometry(rect().adjusted(3, 3, -3, -3));
        previewNotAvailableView_->show();
    }
    QPointer<VXVelmoraBatchPreviewCell> guard(this);
    ns::MainQueue::asyncAfter(0.1, [guard] {
        if (guard) guard->hideSpinner();
    });
}

void VXVelmoraBatchPreviewCell::showPicture() {
    if (picture_.isNull()) return;
    const QSize box = imagePreview()->size();
    if (box.width() < 8 || box.height() < 8) return;  // fitted once the cell has its size
    // Scaling starts from the stored picture, not the pixmap on show, so repeated resizes lose no
    // detail. A 1200x800 picture in a 300x300 box becomes 300x200.
    imagePreview()->setPixmap(QPixmap::fromImage(picture_.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void VXVelmoraBatchPreviewCell::resizeEvent(QResizeEvent* event) {
    VXBatchPreviewCell::resizeEvent(event);
    previewNotAvailableView_->setGeometry(rect().adjusted(3, 3, -3, -3));
    showPicture();
}

void VXVelmoraBatchPreviewCell::thumbReady(const ns::Notification& notification) {
    const ns::Value* url = ns::find(notification.userInfo, "url");
    const ns::Value* thumb = ns::find(notification.userInfo, "thumb");
    // The notification may concern another cell's file, so only a matching URL text goes further.
    if (!url || !url->asString() || *url->asString() != imageURL().absoluteString()) return;
    const auto image = thumb ? thumb->objectAs<QImage>() : nullptr;
    // A missing thumb becomes a null image, which applyImage answers with the not-available view.
    setImage(image ? *image : QImage());
}

void VXVelmoraBatchPreviewCell::prepareForReuse() {
    VXBatchPreviewCell::prepareForReuse();
    // A resize before the next thumbnail would otherwise draw the previous file's picture.
    picture_ = QImage();
    hideSpinner();
    previewNotAvailableView_->hide();
    draggable_ = false;
}

void VXVelmoraBatchPreviewCell::onRevealInFinder() {
    if (!imageURL().isEmpty()) ns::Workspace::sharedWorkspace().selectFile(imageURL().path(), "");
}

void VXVelmoraBatchPreviewCell::mousePressEvent(QMouseEvent* event) {
    pressPosition_ = event->position().toPoint();
    dragging_ = false;
    VXBatchPreviewCell::mousePressEvent(event);
}

void VXVelmoraBatchPreviewCell::mouseMoveEvent(QMouseEvent* event) {
    // The distance is the sum of both axes: with a start distance of 10, moving 6 across and 4
    // down begins the drag, 5 and 4 does not.
    if (!draggable_ || dragging_ || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - pressPosition_).manhattanLength() < QApplication::startDragDistance()) {
        VXBatchPreviewCell::mouseMoveEvent(event);
        return;
    }
    // Set before startDrag, because QDrag::exec returns only when the drag ends and moves
    // delivered meanwhile must not start another.
    dragging_ = true;
    pressed_ = false;
    startDrag();
}

void VXVelmoraBatchPreviewCell::mouseReleaseEvent(QMouseEvent* event) {
    // The release that belongs to a drag is kept from the base class, so it is not handled there
    // as the end of a click.
    if (dragging_) return;
    VXBatchPreviewCell::mouseReleaseEvent(event);
}

void VXVelmoraBatchPreviewCell::startDrag() {
    auto* mime = new QMimeData;
    mime->setData(kVXBracketCellDragType, QByteArray::fromStdString(imageURL().absoluteString()));
    auto* drag = new QDrag(this);
    // The drag takes ownership of the mime data here.
    drag->setMimeData(mime);
    const QPixmap shown = imagePreview()->pixmap();
    drag->setPixmap(!shown.isNull() ? shown : QPixmap::fromImage(VXViewAdditions::imageRepresentation(this)));
    // Within the application the rows copy; leaving it, nothing is offered.
    drag->exec(Qt::CopyAction);
}
