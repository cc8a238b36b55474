/*
 * Paints a text label from plain fields that are read afresh at each paint, so nothing drawn is
 * cached here. A setter compares, stores and then asks for a repaint; the text, font and alignment
 * setters go through refresh, which also tells the layout that the size hint may have changed.
 * Measuring and painting share font() and localizedTitle(), so both work from the same font and
 * translated text.
 */
#include "Classes/Application/UserStories/UserLevelView/VXCATextLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <limits>

#include "Platform/VXServices/VXSLocalization.h"

// The interface's system font at 15 points is DejaVu Sans.
VXCATextLabel::VXCATextLabel(QWidget* parent) : QWidget(parent), fontName_(QStringLiteral("DejaVu Sans")) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void VXCATextLabel::refresh() {
    updateGeometry();
    update();
}

void VXCATextLabel::setTitle(const std::string& title) {
    if (title == title_) return;
    title_ = title;
    refresh();
}

void VXCATextLabel::setTitleColor(const QColor& color) {
    if (color == titleColor_) return;
    titleColor_ = color;
    refresh();
}

void VXCATextLabel::setFontName(const QString& name) {
    if (name == fontName_) return;
    fontName_ = name;
    refresh();
}

void VXCATextLabel::setFontSize(double size) {
    if (size == fontSize_) return;
    fontSize_ = size;
    refresh();
}

void VXCATextLabel::setFont(const QFont& font) {
    setFontName(font.family());
    setFontSize(font.pointSizeF());
}

QFont VXCATextLabel::font() const {
    QFont f(fontName_);
    // setFont hands over −1 for a font sized in pixels, and Qt rejects point sizes of zero or
    // less, so such a size leaves the family at its default size.
    if (fontSize_ > 0) f.setPointSizeF(fontSize_);
    return f;
}

void VXCATextLabel::setAlignment(int alignment) {
    if (alignment == alignment_) return;
    alignment_ = alignment;
    refresh();
}

void VXCATextLabel::setMultiline(bool multiline) {
    if (multiline == multiline_) return;
    multiline_ = multiline;
    refresh();
}

void VXCATextLabel::setBackgroundColor(const QColor& color) {
    if (color == backgroundColor_) return;
    backgroundColor_ = color;
    update();
}

void VXCATextLabel::setCornerRadius(double radius) {
    if (radius == cornerRadius_) return;
    cornerRadius_ = radius;
    update();
}

QString VXCATextLabel::localizedTitle() const {
    if (title_.empty()) return {};
    return QString::fromStdString(VXSLocalization::localizedStringForKey(title_));
}

QSize VXCATextLabel::intrinsicContentSize() const {
    const QFontMetricsF metrics(font());
    const double height = std::ceil(metrics.height());
    double w = 0;
    if (!title_.empty()) {
        // The width is practically unbounded and no wrap flag is passed, so a wrapping label is
        // also measured unwrapped.
        const QRectF box(0, 0, std::numeric_limits<float>::max(), height);
        w = metrics.boundingRect(box, Qt::AlignLeft | Qt::AlignTop, localizedTitle()).width();
    }
    // Rounded up after the padding so the text is not cut: a title 61.3 wide gives 82.
    return QSize(static_cast<int>(std::ceil(w + 20)), static_cast<int>(height));
}

QRect VXCATextLabel::textRect() const {
    if (multiline_) return rect();
    const QFontMetricsF metrics(font());
    const int f = static_cast<int>(std::floor(metrics.height() + metrics.lineWidth()));
    // With a height of 36 and f at 19 the inset is 8, leaving 20 for the text. In a label lower
    // than its text the inset turns negative and the rectangle grows past the bounds: height 10
    // gives −5, again 20 high.
    const int inset = static_cast<int>(std::floor((height() - f) * 0.5));
    return rect().adjusted(0, inset, 0, -inset);
}

void VXCATextLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (backgroundColor_.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
        painter.fillPath(path, backgroundColor_);
    }
    painter.setFont(font());
    // A title colour that was never set is invalid and falls back to white.
    painter.setPen(titleColor_.isValid() ? titleColor_ : QColor(Qt::white));
    int flags = Qt::AlignVCenter;
    switch (alignment_) {
        case Left: flags |= Qt::AlignLeft; break;
        case Right: flags |= Qt::AlignRight; break;
        case Center: flags |= Qt::AlignHCenter; break;
        default: break;
    }
    if (multiline_) flags |= Qt::TextWordWrap;
    painter.drawText(textRect(), flags, localizedTitle());
}
