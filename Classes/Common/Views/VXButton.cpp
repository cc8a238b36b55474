/*
 * Adds a link and a pair of pictures to a button through Qt's own click, press and release
 * signals. Connections are made on first use and guarded by flags, since a second one would run
 * the handler twice.
 */
#include "Classes/Common/Views/VXButton.h"

#include <QIcon>
#include <QPixmap>

#include "Classes/Common/KLCommon+Application.h"

void VXButton::setHyperlink(const std::string& url) {
    hyperlink_ = url;
    if (linkConnected_) return;
    linkConnected_ = true;
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The link is read at click time, so a later setHyperlink takes effect without
        // reconnecting, and an empty one turns the click into a no-op.
        if (!hyperlink_.empty()) KLCommon::openLink(hyperlink_);
    });
}

void VXButton::showImage() {
    const QImage& shown = isDown() && !alternateImage_.isNull() ? alternateImage_ : image_;
    setIcon(shown.isNull() ? QIcon() : QIcon(QPixmap::fromImage(shown)));
}

void VXButton::setImage(const QImage& image) {
    image_ = image;
    if (!imagesConnected_) {
        imagesConnected_ = true;
        connect(this, &QAbstractButton::pressed, this, [this] { showImage(); });
        connect(this, &QAbstractButton::released, this, [this] { showImage(); });
    }
    showImage();
}

void VXButton::setAlternateImage(const QImage& image) {
    alternateImage_ = image;
    // Passing the current picture back in makes the press and release connections even if no
    // picture was ever set.
    if (!imagesConnected_) setImage(image_);
    showImage();
}
