#include "Classes/Application/UserStories/Preview/Controllers/VXPipetLens/VXPipetLensViewController.h"
#include "Classes/Common/VXBuildVariant.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "Platform/AppKit/Qt/ScreenColorSpace.h"

namespace {

// Draws the sample stretched over the whole view without smoothing, each pixel a hard square.
class LensImageView final : public QWidget {
public:
    explicit LensImageView(QWidget* parent) : QWidget(parent) {
        setFixedSize(VXPipetLensViewController::kImageSide, VXPipetLensViewController::kImageSide);
    }
    void setImage(QImage image) {
        image_ = std::move(image);
        shown_ = QImage();
        update();
    }
    // What the lens paints: the sample as its screen shows it.
    const QImage& shown() {
        // The sample is sRGB (its numbers are the labels'); it is converted when first drawn and
        // again after a move to a screen of another profile.
        const ns::DisplayProfileRef display = ns::ScreenColorSpace::shared().profileForWidget(this);
        if (shown_.isNull() || display != shownFor_) {
            shown_ = ns::ScreenColorSpace::convertedForDisplay(image_, {}, display);
            shownFor_ = display;
        }
        return shown_;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (image_.isNull()) return;
        const QImage& picture = shown();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRectF(rect()), picture, QRectF(picture.rect()));
    }

private:
    QImage image_, shown_;
    ns::DisplayProfileRef shownFor_;
};

QString componentText(double component) { return QString::number(static_cast<int>(std::trunc(component * 255))); }

}  // namespace

VXPipetLensViewController::VXPipetLensViewController() : VXBundleViewController("VXPipetLensViewController") {}

void VXPipetLensViewController::loadView() {
    auto* root = new QWidget;
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(4);
    imageView_ = new LensImageView(root);
    column->addWidget(imageView_, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    for (QPointer<QLabel>* label : {&redLabel_, &greenLabel_, &blueLabel_}) {
        *label = new QLabel("0", root);
        (*label)->setAlignment(Qt::AlignCenter);
        row->addWidget(*label);
    }
    column->addLayout(row);
#if VX_PHOTO_EXTENSION
    // Over the host's window the lens has no frame picture: the sample moves out to the edges and
    // a shadow sets the lens off the photo.
    column->setContentsMargins(6 - 4, 6 - 2, 6 - 4, 6 - 6);
    auto* shadow = new QGraphicsDropShadowEffect(root);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 128));
    root->setGraphicsEffect(shadow);
#endif
    setView(root);
}

void VXPipetLensViewController::updateWithImage(const QImage& image, double red, double green, double blue) {
    view();
    static_cast<LensImageView*>(imageView_.data())->setImage(image);
    redLabel_->setText(componentText(red));
    greenLabel_->setText(componentText(green));
    blueLabel_->setText(componentText(blue));
}
