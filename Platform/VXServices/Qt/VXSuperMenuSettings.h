#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <memory>

// Four numbers of a shadow: horizontal and vertical offset, blur radius and opacity.
struct VXShadowSettings {
    double offsetX = 0, offsetY = 0, blurRadius = 0, opacity = 0;
    bool operator==(const VXShadowSettings&) const = default;
};

// Edge insets in the platform's order: top, left, bottom, right.
struct VXEdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const VXEdgeInsets&) const = default;
};

// The look of the items of a super menu.
class VXSuperMenuItemSettings {
public:
    static std::shared_ptr<VXSuperMenuItemSettings> defaultSettings();

    QColor onStateColor = QColor(255, 255, 255);
    QColor offStateColor = QColor(255, 255, 255);
    QColor highlightStateColor = QColor(255, 255, 255);
    QColor selectionColor = QColor(0, 0, 0, 64);
    double disabledStateAlpha = 0.5;
    QColor separatorColor = QColor(105, 105, 105, 102);
    double separatorLineWidth = 1;
    double separatorHeight = 9;
    double leftMargin = 20;
    double rightMargin = 20;
    QString onStateImageName;
    QString highlightedOnStateImageName;
    QFont font = QFont("DejaVu Sans", 13);

    void setOnStateColor(const QColor& c) { onStateColor = c; }
    void setOffStateColor(const QColor& c) { offStateColor = c; }
    void setHighlightStateColor(const QColor& c) { highlightStateColor = c; }
    void setSelectionColor(const QColor& c) { selectionColor = c; }
    void setDisabledStateAlpha(double a) { disabledStateAlpha = a; }
    void setSeparatorColor(const QColor& c) { separatorColor = c; }
    void setSeparatorLineWidth(double w) { separatorLineWidth = w; }
    void setSeparatorHeight(double h) { separatorHeight = h; }
    void setLeftMargin(double m) { leftMargin = m; }
    void setRightMargin(double m) { rightMargin = m; }
    void setOnStateImageName(const QString& n) { onStateImageName = n; }
    void setHighlightedOnStateImageName(const QString& n) { highlightedOnStateImageName = n; }
    void setFont(const QFont& f) { font = f; }
};

// The look of a super menu or popover. Arrow directions are bit codes: 8 points up (the popover
// hangs below its view), 16 down, 32 left, 64 right, 128 any.
class VXSuperMenuSettings {
public:
    static std::shared_ptr<VXSuperMenuSettings> defaultSettings();

    bool blurBackground = false;
    double cornerRadius = 6;
    unsigned arrowDirection = 8;
    QSizeF arrowSize = QSizeF(16, 8);
    QColor color = QColor(40, 40, 40);
    QColor borderColor = QColor(0, 0, 0, 51);
    double borderWidth = 1;
    VXShadowSettings shadowSettings{0, -2, 4, 0.5};
    double topMargin = 4;
    double bottomMargin = 4;
    std::shared_ptr<VXSuperMenuItemSettings> menuItemSettings = VXSuperMenuItemSettings::defaultSettings();
    VXEdgeInsets contentEdgeInsets;
    VXEdgeInsets popoverOffsetsFromPositionView;
    QPointF popoverOffset;
    double itemsSpacing = 0;
    // Where the menu sits against the control it comes from (2: the control's sub-bar).
    int64_t senderPosition = 0;
    // Items run their highlight action while the pointer is over them (a preview of the choice).
    bool applyOnMouseOver = false;
    void setApplyOnMouseOver(bool on) { applyOnMouseOver = on; }

    void setBlurBackground(bool b) { blurBackground = b; }
    void setCornerRadius(double r) { cornerRadius = r; }
    void setArrowDirection(unsigned d) { arrowDirection = d; }
    void setArrowSize(const QSizeF& s) { arrowSize = s; }
    void setColor(const QColor& c) { color = c; }
    void setBorderColor(const QColor& c) { borderColor = c; }
    void setBorderWidth(double w) { borderWidth = w; }
    void setShadowSettings(const VXShadowSettings& s) { shadowSettings = s; }
    void setTopMargin(double m) { topMargin = m; }
    void setBottomMargin(double m) { bottomMargin = m; }
    void setMenuItemSettings(std::shared_ptr<VXSuperMenuItemSettings> s) { menuItemSettings = std::move(s); }
    void setContentEdgeInsets(const VXEdgeInsets& i) { contentEdgeInsets = i; }
    void setPopoverOffsetsFromPositionView(const VXEdgeInsets& i) { popoverOffsetsFromPositionView = i; }
    void setPopoverOffset(const QPointF& p) { popoverOffset = p; }
    void setItemsSpacing(double s) { itemsSpacing = s; }
};

// Colours as the platform builds them from components of 0 to 255 (or of 0 to 1 for white).
inline QColor vxCalibratedRGB(double r, double g, double b, double alpha = 1) {
    return QColor::fromRgbF(float(r / 255.0), float(g / 255.0), float(b / 255.0), float(alpha));
}
inline QColor vxCalibratedWhite(double white, double alpha = 1) {
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}
