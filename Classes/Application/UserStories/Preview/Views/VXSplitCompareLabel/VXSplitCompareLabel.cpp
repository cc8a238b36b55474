/*
 * The factory functions set title, background and size once, and painting just reads them; the
 * size isn't recomputed afterwards.
 */
#include "Classes/Application/UserStories/Preview/Views/VXSplitCompareLabel/VXSplitCompareLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "Classes/Common/Views/VXBundleImage.h"

namespace {
constexpr double kTitlePadding = 46;
constexpr int kHeight = 22;
}  // namespace

VXSplitCompareLabel* VXSplitCompareLabel::loadFromXibWithTitle(const QString& title, QWidget* parent) {
    return loadFromXibWithTitleAndBGImageName(title, {}, parent);
}

VXSplitCompareLabel* VXSplitCompareLabel::loadFromXibWithTitleAndBGImageName(const QString& title,
                                                                            const QString& imageName,
                                                                            QWidget* parent) {
    // Without a parent the caller owns the label and has to delete it.
    auto* label = new VXSplitCompareLabel(parent);
    label->title_ = title;
    if (!imageName.isEmpty()) label->background_ = VXBundleImage::imageNamed(imageName);
    // Rounded up so that the title isn't cut: an advance of 80.3 gives 126.3 and a width of 127.
    const double width = QFontMetricsF(label->font()).horizontalAdvance(title) + kTitlePadding;
    label->resize(static_cast<int>(std::ceil(width)), kHeight);
    return label;
}

void VXSplitCompareLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The image is stretched over the whole label; when it is null, translucent black (alpha 140
    // of 255) backs the white title.
    if (!background_.isNull()) painter.drawImage(rect(), background_);
    else painter.fillRect(rect(), QColor(0, 0, 0, 140));
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, title_);
}
