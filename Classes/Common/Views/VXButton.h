#pragma once

#include <QImage>

#include <string>

#include "Platform/VXServices/Qt/VXAbstractButton.h"

// The framework's button with the title lowered by two points. It may carry a picture (with
// another one while it is pushed) and a web link that a click opens.
class VXButton : public VXAbstractButton {
public:
    explicit VXButton(QWidget* parent = nullptr) : VXAbstractButton(parent) { commonInit(); }

    // Empty: no link.
    void setHyperlink(const std::string& url);
    const std::string& hyperlink() const { return hyperlink_; }
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }
    void setAlternateImage(const QImage& image);
    const QImage& alternateImage() const { return alternateImage_; }

protected:
    void commonInit() { setTextOffset(QPointF(0, 2)); }

private:
    void showImage();

    std::string hyperlink_;
    bool linkConnected_ = false;
    bool imagesConnected_ = false;
    QImage image_;
    QImage alternateImage_;
};
