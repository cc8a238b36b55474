#pragma once

#include <QImage>
#include <QPointer>

#include "Classes/Common/VXBundleViewController.h"

#include <QLabel>
#include <QWidget>

// The lens's content: the sample magnified as hard squares and the centre's red, green and blue
// values from 0 to 255.
class VXPipetLensViewController : public VXBundleViewController {
public:
    static constexpr int kImageSide = 80;

    VXPipetLensViewController();

    // Components from 0 to 1; shown times 255, cut to whole numbers.
    void updateWithImage(const QImage& image, double red, double green, double blue);

    QWidget* imageView() const { return imageView_; }
    QLabel* redLabel() const { return redLabel_; }
    QLabel* greenLabel() const { return greenLabel_; }
    QLabel* blueLabel() const { return blueLabel_; }

protected:
    void loadView() override;

private:
    QPointer<QWidget> imageView_;
    QPointer<QLabel> redLabel_;
    QPointer<QLabel> greenLabel_;
    QPointer<QLabel> blueLabel_;
};
