/*
 * Shows one bracket and keeps picture, label, spinner and delete button in step with two facts
 * that arrive separately: the thumbnail and the exposure value. Each setter stores its fact and
 * runs validateUI, which derives what is visible from isReady. Thumbnails come through a callback
 * that may answer after the cell has been given another bracket, so the path is compared again on
 * arrival. The delete button is a child of the cell only between mouseEntered and mouseExited.
 */
#include "Classes/Application/UserStories/HDRMerge/VXHDRPreviewItem.h"

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QVBoxLayout>
#include <cstdio>

#include "Classes/Common/VXCanvasImage.h"
#include "Classes/Common/VXImageUtils+Cache.h"
#include "Classes/Common/Views/VXBundleImage.h"

namespace {

// Loaded once and shared by the cells.
const QImage& closeImage() {
    static const QImage image = VXBundleImage::imageNamed("option_close");
    return image;
}

}  // namespace

VXHDRPreviewItem::VXHDRPreviewItem(QWidget* parent) : QWidget(parent) {
    setObjectName("VXHDRPreviewItem");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    imagePreview_ = new VXUIImageView(this);
    imagePreview_->setScaledContents(true);
    evValueLabel_ = new QLabel(this);
    evValueLabel_->setAlignment(Qt::AlignCenter);
    evValueLabel_->setFixedHeight(int(kLabelStrip));
    evValueLabel_->setStyleSheet("color: white;");
    column->addWidget(imagePreview_, 1);
    column->addWidget(evValueLabel_);
    // Not part of the layout; resizeEvent places it over the picture.
    spinner_ = new VXSSpinner(this);
    profileWatch_ = std::make_unique<ns::ScreenProfileWatch>(this, [this] { reloadImageView(); });
    validateUI();
}

// Outside the cell the button has no parent, so Qt would not delete it along with the cell.
VXHDRPreviewItem::~VXHDRPreviewItem() {
    if (deleteButton_ && deleteButton_->parent() != this) delete deleteButton_.data();
}

// The sign follows the value before rounding: 1 gives "EV +1.0", -2 gives "EV -2.0" and 0.04 gives
// "EV +0.0".
QString VXHDRPreviewItem::evText(const std::optional<float>& ev) {
    const float value = ev.value_or(0.0f);
    char text[48];
    std::snprintf(text, sizeof text, "EV %s%.01f", value > 0 ? "+" : "", double(value));
    return QString::fromUtf8(text);
}

void VXHDRPreviewItem::setUrl(const ns::URL& url) {
    if (url == url_) return;
    url_ = url;
    // Makes the cell not ready, so the spinner returns until the new picture is there.
    hasThumbnail_ = false;
    imagePreview_->setImage(QImage());
    reloadImageView();
    validateUI();
}

void VXHDRPreviewItem::setEvNum(const std::optional<float>& ev) {
    if (ev == evNum_) return;
    evNum_ = ev;
    validateUI();
}

void VXHDRPreviewItem::reloadImageView() {
    const std::string path = url_.path();
    // A cell that has no bracket yet has nothing to ask for; the profile watch can call this too.
    if (path.empty()) return;
    // The cell may be deleted before the answer comes; the guarded pointer is then null.
    QPointer<VXHDRPreviewItem> self = this;
    VXImageUtilsCache::getCachedThumbForPath(path, maxSide, [self, path](const imageio::NSImage& image) {
        // A cell reused meanwhile ignores the late answer for its previous bracket.
        if (!self || self->url_.path() != path) return;
        // The bracket's thumbnail in its own profile, as the cell's screen shows it.
        const QImage raster = image.cgImage ? VXCanvasImage::shownOnScreen(VXCanvasImage::rasterFromBitmap(*image.cgImage),
                                                                           *image.cgImage,
                                                                           ns::ScreenColorSpace::shared().profileForWidget(self))
                                            : QImage();
        self->imagePreview_->setImage(raster);
        // An answer without a picture leaves the cell not ready.
        self->hasThumbnail_ = !raster.isNull();
        self->validateUI();
    });
}

void VXHDRPreviewItem::validateUI() {
    validateDeleteButton();
    validateEVLabel();
    validateAnimation();
}

void VXHDRPreviewItem::validateDeleteButton() {
    if (deleteButton_) deleteButton_->setHidden(!isReady());
}

void VXHDRPreviewItem::validateEVLabel() {
    evValueLabel_->setText(evText(evNum_));
    // Hidden without a value, the strip keeping its place.
    QSizePolicy policy = evValueLabel_->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    evValueLabel_->setSizePolicy(policy);
    evValueLabel_->setHidden(!evNum_);
}

void VXHDRPreviewItem::validateAnimation() {
    const bool ready = isReady();
    QSizePolicy policy = imagePreview_->sizePolicy();
    // The hidden picture keeps its room, so the label stays at the bottom of the cell.
    policy.setRetainSizeWhenHidden(true);
    imagePreview_->setSizePolicy(policy);
    imagePreview_->setHidden(!ready);
    if (ready)
        spinner_->stopAnimation();
    else
        spinner_->startAnimation();
}

VXButton* VXHDRPreviewItem::deleteButton() {
    if (!deleteButton_) {
        deleteButton_ = new VXButton();
        deleteButton_->setObjectName("deleteButton");
        const QImage& image = closeImage();
        deleteButton_->setIcon(QIcon(QPixmap::fromImage(image)));
        deleteButton_->setIconSize(image.size());
        // Without the icon its size would be 0 × 0, so a fixed size stands in.
        deleteButton_->setFixedSize(image.isNull() ? QSize(16, 16) : image.size());
        QObject::connect(deleteButton_, &QAbstractButton::clicked, this, [this] { deleteButtonPressed(); });
    }
    return deleteButton_;
}

// A resize can put the cell under a resting pointer, or take it away, so the pointer's position is
// read here without waiting for an enter or leave event.
void VXHDRPreviewItem::updateTrackingAreas() {
    if (rect().contains(mapFromGlobal(QCursor::pos())) && isVisible())
        mouseEntered();
    else
        mouseExited();
}

void VXHDRPreviewItem::mouseEntered() {
    if (!canRemoved) return;
    VXButton* button = deleteButton();
    button->setParent(this);
    button->move(5, 5);
    // Changing the parent hides a widget in Qt, so it has to be shown again.
    button->show();
    // Comes after show, because it hides the button again while the cell is not ready.
    validateDeleteButton();
    if (!button->isHidden()) button->raise();
}

void VXHDRPreviewItem::mouseExited() {
    if (deleteButton_ && deleteButton_->parent() == this) {
        deleteButton_->hide();
        deleteButton_->setParent(nullptr);
    }
}

void VXHDRPreviewItem::deleteButtonPressed() {
    if (deleteHandler) deleteHandler(url_);
}

void VXHDRPreviewItem::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    mouseEntered();
}

void VXHDRPreviewItem::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    mouseExited();
}

void VXHDRPreviewItem::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize s = spinner_->sizeHint();
    // Centred in the area above the label strip: in a cell of 200 × 223 a 32 × 32 spinner goes to
    // (84, 84).
    spinner_->setGeometry((width() - s.width()) / 2, (height() - int(kLabelStrip) - s.height()) / 2, s.width(), s.height());
    updateTrackingAreas();
}
